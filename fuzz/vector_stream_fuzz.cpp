// Compact path streams: the bytes are decoded into a reset shape (the decoder must stay inside
// the bytes and the shape's paths, and a decoded shape must end where encoded_size says),
// then the same bytes are executed by the vector renderer into a small target of the headless
// device through the vector context and its backend.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_render_device.h"
#include "fuzz/fuzz_support.h"
#include "host/testing/gpu_control.h"
#include "render/render_context.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "render/texture_resource.h"
#include "script/binding/heap.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/shapes/vector_shape.h"

namespace {

struct Setup {
    RenderDevice* device = nullptr;
    TextureResourceTable* textures = nullptr;
    VectorRenderer* renderer = nullptr;
    TextureHandle target = kNoTexture;
    TextureHandle depth = kNoTexture;
    std::vector<uint8_t*> parts;
};

// A library whose one program answers the vector fill program's name, so that fills draw.
void load_library(Setup& s) {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's', '0'});
    w.add_shader(kLibraryVertex, {'v', 's', '0'});
    GraphicsProgram p = ShaderLibraryWriter::make_program(0, 0);
    p.constant_buffer_masks[0] = p.constant_buffer_masks[1] = 0x3;
    p.constant_buffer_union = 0x3;
    w.add_program(p);
    ShaderLibraryWriter::Technique t;
    t.name = kVgProgramName;
    t.passes = {{{0, 0}}};  // the one program
    w.add_technique(t);
    const LibraryFile f = w.build();
    auto part = [&](const std::vector<uint8_t>& v) {
        auto* b = static_cast<uint8_t*>(engine_heap().allocate(v.empty() ? 16 : v.size(), 16));
        if (!v.empty()) std::memcpy(b, v.data(), v.size());
        s.parts.push_back(b);
        return b;
    };
    uint8_t* h = part(f.header);
    uint8_t* d = part(f.data);
    int32_t slot = -1;
    ShaderLibrary* lib = ShaderLibrary::create_shaders(
        s.device, &slot, {h, static_cast<uint32_t>(f.header.size()), d, static_cast<uint32_t>(f.data.size())});
    if (lib) g_render_system.shader_library = lib;
}

// Kept for the whole run and never destroyed: the device, the library parts and the renderer
// stay reachable until the process ends.
Setup& setup() {
    static Setup& s = *new Setup([] {
        Setup n;
        n.device = fuzz::render_device(64);
        fuzz::expect(n.device != nullptr, "no headless device");
        g_render_system.device = n.device;
        load_library(n);
        n.textures = new TextureResourceTable(n.device);
        n.renderer = new VectorRenderer(n.textures);
        fuzz::expect(n.renderer->create_vg(n.device), "no vector context");
        FixedName128 name;
        FixedName128::assign(&name, "fuzz target");
        n.target = n.device->create_texture(name, kTextureRenderTarget | kTextureShaderResource, 32, 32, 1, 1, 0, nullptr,
                                            kNoTexture, nullptr);
        // One depth-stencil target for every input: nothing presents here, so textures a run
        // made and destroyed would wait for their release frame without end.
        FixedName128::assign(&name, "fuzz depth");
        n.depth = n.device->create_texture(name, kTextureDepthStencil, 32, 32, 1, 1, 25, nullptr, kNoTexture, nullptr);
        return n;
    }());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > (1u << 20)) return 0;
    VectorShape shape;
    shape.byte_budget = 8192;
    shape.decode_compact(data, static_cast<uint32_t>(size), 0);
    std::vector<uint8_t> out(static_cast<size_t>(shape.encoded_size()));
    shape.encode(out.data());
    fuzz::expect(out.back() == kOpEndShape, "the writer did not end where encoded_size says");

    Setup& s = setup();
    GraphicData* stream = GraphicData::copy_of(data, static_cast<uint32_t>(size));
    fuzz::expect(stream != nullptr, "no memory for the stream");
    const float clear[4] = {0, 0, 0, 0};
    s.renderer->run(s.device, stream, s.target, s.depth, true, {0.5f, 0.5f}, size & 1 ? 30.0f : 0.0f, {1, 1}, 0.5f, false,
                    nullptr, clear);
    GraphicData::release(stream);
    s.device->immediate->finish_frame();
    // The headless device logs every call it is given; one input's log is of no use to the next.
    host::gpu::GpuControl::clear_log(s.device->immediate->context);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto be = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x >> 8));
        v.push_back(static_cast<uint8_t>(x));
    };
    std::vector<FuzzSeed> seeds;
    // A shape written by the engine's writer inside a whole graphic.
    VectorShape shape;
    shape.byte_budget = 8192;
    shape.move_to(100, 100, 0);
    shape.line_to(4000, 100, 0);
    shape.quad_to(4000, 4000, 4800, 2000, 0);
    shape.bezier_to({100, 4000}, {3000, 4900}, {1000, 4900}, 0);
    shape.set_paint_kind(kPaintRadial);
    std::vector<uint8_t> g(kPathFrameCommand, kPathFrameCommand + kPathFrameBytes);
    std::vector<uint8_t> body(static_cast<size_t>(shape.encoded_size()));
    shape.encode(body.data());
    g.insert(g.end(), body.begin(), body.end());
    g.push_back(kOpEnd);
    seeds.push_back({"shape_graphic.bin", g});
    seeds.push_back({"shape_commands.bin", body});
    // The fade-mask square of the interface controls.
    std::vector<uint8_t> fade = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00};
    fade.insert(fade.end(), {0x0D, 0x05, 0xFF, 0xFE, 0x00, 0x00, 0x05, 0xFF, 0xFE, 0xFF, 0xFE, 0x05, 0x00, 0x00, 0xFF,
                             0xFE, 0x05, 0x00, 0x00, 0x00, 0x00, 0x03, 0x11, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                             0xFE, 0x00, 0x00, 0x07, 0x01});
    seeds.push_back({"fade_square.bin", fade});
    // Two paths in one fill (the stencil method), a hole, gradients with default points.
    std::vector<uint8_t> two(kPathFrameCommand, kPathFrameCommand + kPathFrameBytes);
    two.push_back(2);
    for (uint16_t o : {uint16_t{1000}, uint16_t{20000}}) {
        two.push_back(8);
        be(two, o);
        be(two, o);
        two.push_back(o == 1000 ? 13 : 14);
        const int32_t c = o, far = o + 9000;
        const int32_t corners[3][2] = {{far, c}, {far, far}, {c, far}};
        for (const auto& corner : corners) {
            two.push_back(5);
            be(two, static_cast<uint16_t>(corner[0]));
            be(two, static_cast<uint16_t>(corner[1]));
        }
    }
    two.insert(two.end(), {3, 10, 255, 0, 0, 255, 0, 0, 255, 128, 0x40, 0, 0x40, 0, 7, 11, 1, 2, 3, 4, 5, 6, 7, 8, 0x20,
                           0, 0x20, 0, 7, 1});
    seeds.push_back({"two_paths.bin", two});
    seeds.push_back({"two_paths_cut.bin", std::vector<uint8_t>(two.begin(), two.end() - 9)});
    return seeds;
}
