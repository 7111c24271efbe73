/*
 * Builds a small shader library in memory and loads it into a device. load() has add_techniques()
 * describe one pixel and vertex shader pair, the constant-buffer templates and the technique
 * names, turns that into two byte blocks, copies them to the engine heap and creates the library
 * from the copies. The copies belong to InterfaceShaders and go back in release(), which load()
 * also uses to undo a failed attempt.
 */
#include "objects/ui/fw_interface_shaders.h"

#include <cstring>
#include <string>
#include <vector>

#include "objects/ui/fw_render_bridge.h"
#include "platform/render/fullscreen_resources.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "script/binding/heap.h"

namespace {

// Every interface program reads the four constant buffers, two samplers and two textures at
// stage 0, one resource set.
GraphicsProgram interface_program() {
    GraphicsProgram p = ShaderLibraryWriter::make_program(0, 0);
    // 0xF sets bits 0 to 3, one for each constant buffer, for both stages; the sampler and texture
    // masks below set bits 0 and 1 for stage 0 only.
    p.constant_buffer_masks[0] = p.constant_buffer_masks[1] = 0xF;
    p.constant_buffer_union = 0xF;
    p.sampler_masks[0] = 0x3;
    p.sampler_union = 0x3;
    p.resource_set_masks[0] = 0x1;
    p.resource_set_union = 0x1;
    p.shader_resource_masks[0] = 0x3;
    p.resource_set_bases = 0;
    p.resource_set_counts = 1;
    p.signature = 0x5549;  // "UI"
    return p;
}

uint8_t* heap_copy(const std::vector<uint8_t>& bytes) {
    // An empty block still asks for 16 bytes, so that in load() a null pointer means a failed
    // allocation.
    auto* out = static_cast<uint8_t*>(engine_heap().allocate(bytes.size() ? bytes.size() : 16, 16));
    if (out && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

}  // namespace

void InterfaceShaders::add_techniques(ShaderLibraryWriter& w) {
    const int32_t ps = static_cast<int32_t>(w.add_shader(kLibraryPixel, {'u', 'i', 'p', 's'}));
    const int32_t vs = static_cast<int32_t>(w.add_shader(kLibraryVertex, {'u', 'i', 'v', 's'}));
    GraphicsProgram program = interface_program();
    program.shaders[0] = static_cast<uint32_t>(ps);
    program.shaders[1] = static_cast<uint32_t>(vs);
    const int32_t index = static_cast<int32_t>(w.add_program(program));
    // The bridge's pools: a 4 x 4 transform, the colour set (colour, colour pair, integer), the
    // texture size and the custom parameters behind their 16-byte head.
    const uint32_t transform = w.add_constant_buffer(0, std::vector<uint8_t>(64, 0));
    const uint32_t colour = w.add_constant_buffer(0, std::vector<uint8_t>(64, 0));
    const uint32_t size = w.add_constant_buffer(0, std::vector<uint8_t>(16, 0));
    const uint32_t params = w.add_constant_buffer(0, std::vector<uint8_t>(16 + 4 * 64, 0));
    std::vector<std::string> names(kFwProgramNames, kFwProgramNames + kFwProgramCount);
    names.insert(names.end(),
                 {kFwQuadProgramNames[0], kFwQuadProgramNames[1], kInterfaceQuadTechnique, kFullscreenProgramName});
    // Each name becomes a technique of one pass, and they all share the single program at index.
    for (const std::string& n : names) {
        ShaderLibraryWriter::Technique t;
        t.name = n;
        t.passes = {{{0, index}}};
        // The layouts go on this one technique, tying each buffer name to its slot, 0 to 3, and to
        // its template.
        if (n == kFwConstantSourceProgram)
            t.layouts = {{kFwConstantBufferNames[0], 0, transform, {}}, {kFwConstantBufferNames[1], 1, colour, {}},
                         {kFwConstantBufferNames[2], 2, size, {}}, {kFwConstantBufferNames[3], 3, params, {}}};
        w.add_technique(t);
    }
}

bool InterfaceShaders::load(RenderDevice* device) {
    // A second call keeps the loaded library and answers true; a null device builds nothing.
    if (!device || library) return library != nullptr;
    ShaderLibraryWriter w;
    add_techniques(w);
    const LibraryFile file = w.build();
    header = heap_copy(file.header);
    data = heap_copy(file.data);
    if (header && data)
        library = ShaderLibrary::create_shaders(device, &slot,
                                                {header, static_cast<uint32_t>(file.header.size()), data,
                                                 static_cast<uint32_t>(file.data.size())});
    if (!library) release(device);
    return library != nullptr;
}

void InterfaceShaders::release(RenderDevice* device) {
    // The library goes first, while the blocks it was created from still exist.
    if (library && device) ShaderLibrary::release(device, slot);
    library = nullptr;
    slot = -1;
    engine_heap().free(header);
    engine_heap().free(data);
    header = data = nullptr;
}
