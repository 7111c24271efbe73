#pragma once
// The shader library and the vertex-format library of the running engine: read at boot from the
// data files (the profile's data folder over the engine's own) as loose blob files, registered
// with the render device and made the render system's library, so that materials find their
// techniques and meshes their vertex formats. A missing or damaged library is reported with its
// path; the engine then runs without it (nothing that needs a technique is drawn).
#include <cstdint>

// The names the libraries are read under (settings `shader_library` and `vertex_formats` give
// others). The vertex-format library's file name gets the device's library extension first.
inline constexpr const char* kEngineShaderLibraryName = "shaders/engine";
inline constexpr const char* kEngineVertexFormatsName = "shaders/engine";

// The first word of the blob records of the two kinds of library file ('S' 'L' 'I' 'B' and
// 'V' 'F' 'M' 'T', little-endian).
inline constexpr uint32_t kShaderLibraryBlobType = 0x42494C53u;
inline constexpr uint32_t kVertexFormatBlobType = 0x544D4656u;

struct ShaderLibrary;
// The engine's libraries while they are loaded (null before, after, or when they could not be read).
ShaderLibrary* engine_shader_library();
int32_t engine_vertex_format_count();
