// The device's file entry points, kept apart from the device so that only they see the loaders.
#include <cstring>

#include "render/render_device.h"
#include "render/shader_library_loader.h"

bool RenderDevice::load_vertex_format_library_file(const char* name, ArenaScope* arena, VertexFormatLibraryLoader* loader) {
    constexpr size_t kNameLimit = 261;
    char path[kNameLimit + 4 + 1];
    size_t n = name ? strnlen(name, kNameLimit) : 0;
    if (n) std::memcpy(path, name, n);
    std::memcpy(path + n, kVertexFormatLibraryExtension, std::strlen(kVertexFormatLibraryExtension) + 1);
    return loader && loader->begin_load(arena, path);
}
