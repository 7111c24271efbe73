#pragma once
// The engine's own shader set: the techniques, programs and vertex formats of the libraries the
// engine reads at boot (data/shaders/), one entry for every technique and vertex format that a
// part of the engine looks up by name. The headless device keeps shaders as bytes, so each
// shader's bytecode is its name. `make_shader_set` writes the two library files from this list.
#include <string>
#include <vector>

#include "render/shader_library_loader.h"

// The vertex format of rigid meshes: a position of three floats.
inline constexpr const char* kRigidVertexFormat = "rigid";

ShaderLibraryWriter engine_shader_library_writer();
VertexFormatLibraryWriter engine_vertex_format_writer();

// The two files (paths relative to the data folder) with their bytes.
struct ShaderSetFile {
    std::string path;
    std::vector<uint8_t> bytes;
};
std::vector<ShaderSetFile> engine_shader_set_files();
