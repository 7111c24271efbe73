// Submitting 10,000 draws that share most of their state to the headless device: through command
// records and the render context's redundant-binding filter, against the same draws sent by hand
// the way a careful user writes them (the shared state set once, a binding set again only when the
// draw's material or object changes). Reports draws per second and device calls per draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/render_bench_support.h"
#include "host/testing/gpu_control.h"
#include "render/command_list.h"
#include "render/render_context.h"
#include "render/shader_library_loader.h"
#include "script/binding/arena.h"
#include "script/binding/heap.h"
// The device's call log is read through the stand-in's control face, which benchmarks do not link
// by default; its one source is compiled in here.

namespace {

namespace gpu = host::gpu;

// Keep this a multiple of kDrawsPerObject. The quotient, 2500, is the number of object buffers;
// with 3 draws per object it would be 3333, while draw 9999 would ask for object 3333, one past
// the last.
constexpr uint32_t kDraws = 10000;
constexpr uint32_t kDrawsPerObject = 4;  // draws of one object share its constants
constexpr uint32_t kMaterials = 8;

using bench_support::BenchWindow;
using bench_support::name_of;

struct Scene {
    BenchWindow window;
    RenderDevice* device = nullptr;
    std::vector<uint8_t> header, data;
    uint8_t* header_part = nullptr;
    int32_t slot = -1;
    std::vector<ConstantBufferHandle> object_constants;
    ConstantBufferHandle material_constants[kMaterials] = {};
    ResourceSetHandle material_sets[kMaterials] = {};
    TextureHandle textures[2 * kMaterials] = {};
    uint32_t blend = 0, raster = 0, depth = 0, sampler = 0;

    Scene() {
        gpu::GpuControl::reset();
        RenderSettings s{};
        RenderSettings::set_defaults(&s);
        // 2500 object buffers and 8 material buffers make 2508, and the limit of 2564 leaves 56 to
        // spare.
        s.constant_buffer_capacity = kDraws / kDrawsPerObject + 64;
        s.texture_capacity = 256;
        device = RenderDevice::create(&window, RenderWindowDesc{1280, 720, 0}, s);
        g_render_system.device = device;

        ShaderLibraryWriter w;
        w.add_shader(kLibraryPixel, {'p', 's'});
        w.add_shader(kLibraryVertex, {'v', 's'});
        GraphicsProgram p = ShaderLibraryWriter::make_program(0, 0);
        p.constant_buffer_masks[0] = 0x1;  // material constants: pixel and vertex
        p.constant_buffer_masks[1] = 0x3;  // object constants: vertex only
        // Each union is the OR of the per-stage masks: 0x1 | 0x3 gives 0x3. Index 0 is the pixel
        // stage and index 1 the vertex stage, matching program->shader(0) and shader(1) in the
        // direct benchmark.
        p.constant_buffer_union = 0x3;
        p.sampler_masks[0] = p.sampler_union = 0x1;
        p.resource_set_masks[0] = p.resource_set_union = 0x1;
        p.shader_resource_masks[0] = 0x3;
        p.resource_set_counts = 1;
        w.add_program(p);
        LibraryFile f = w.build();
        // Header and data are both copied out of f, which ends with this constructor, because the
        // library is handed pointers to them.
        header_part = static_cast<uint8_t*>(engine_heap().allocate(f.header.size(), 16));
        std::memcpy(header_part, f.header.data(), f.header.size());
        data = f.data;
        // draw_state and the direct benchmark use library slot 0 as a constant instead of reading
        // slot, so this has to be the library that lands there.
        ShaderLibrary::create_shaders(device, &slot, {header_part, static_cast<uint32_t>(f.header.size()), data.data(),
                                                      static_cast<uint32_t>(data.size())});

        uint8_t zeros[256] = {};
        for (uint32_t i = 0; i < kDraws / kDrawsPerObject; ++i)
            object_constants.push_back(device->create_constant_buffer(name_of("object"), zeros, 64, 0x85, kNoConstantBuffer));
        for (uint32_t m = 0; m < kMaterials; ++m) {
            material_constants[m] = device->create_constant_buffer(name_of("material"), zeros, 256, 0x85, kNoConstantBuffer);
            for (uint32_t t = 0; t < 2; ++t)
                textures[2 * m + t] =
                    device->create_texture(name_of("tex"), kTextureShaderResource, 4, 4, 1, 1, 3, nullptr, kNoTexture, nullptr);
            const uint16_t slots[2] = {resource_slot(textures[2 * m]), resource_slot(textures[2 * m + 1])};
            material_sets[m] = device->create_resource_set(2, 2, slots, kNoResourceSet);
        }
        BlendDesc b;
        blend = device->get_blend_state(b);
        RenderStateBuilder builder{nullptr, device, {}};
        raster = builder.rasterizer_id(RasterizerDesc{0, 2, 0, 0, 0, 0});
        DepthStencilDesc d{};
        d.depth_test = d.depth_write = 1;
        d.depth_func = 6;
        depth = builder.depth_stencil_id(d);
        sampler = device->get_sampler_state(SamplerDesc{2, 2, 2, 0, 0, 0, 1, 0, 255, 0, {0, 0, 0, 0}, 0});
    }
    ~Scene() {
        for (ConstantBufferHandle h : object_constants) device->destroy_constant_buffer(h);
        // The library goes before the header memory it was given and before the device that made
        // its shaders. The global is cleared last, so the destroyed device cannot be reached
        // through it.
        ShaderLibrary::release(device, slot);
        engine_heap().free(header_part);
        RenderDevice::destroy(device);
        g_render_system = {nullptr, nullptr};
    }

    // Draws sorted by material, four draws per object.
    DrawState draw_state(uint32_t i) const {
        const uint32_t object = i / kDrawsPerObject;
        // Multiplying before dividing spreads the objects over the materials in order: object 312
        // gives 2496 / 2500 = 0, object 313 gives 2504 / 2500 = 1 and the last, 2499, gives 7. The
        // material never goes back, so it changes only 7 times after the first draw.
        const uint32_t material = object * kMaterials / (kDraws / kDrawsPerObject);
        DrawState s{};
        RenderStateKeyFields f;
        f.program = render_program_ref(0, 0);
        f.blend = blend;
        f.rasterizer = raster;
        f.depth_stencil = depth;
        s.key = render_key_pack(f);
        s.bindings.constant_buffer_mask = 0x3;
        s.bindings.constant_buffers[0] = material_constants[material].value;
        s.bindings.constant_buffers[1] = object_constants[object].value;
        s.bindings.sampler_mask = 0x1;
        s.bindings.samplers[0] = static_cast<uint16_t>(sampler);
        s.bindings.resource_set_mask = 0x1;
        s.bindings.resource_sets[0] = material_sets[material].value;
        return s;
    }
};

Scene& scene() {
    // Built on first use, which both benchmarks make before their timed loop, and kept until the
    // program ends.
    static Scene s;
    return s;
}

void BM_FilteredCommandLists(benchmark::State& state) {
    Scene& sc = scene();
    RenderContext* ctx = sc.device->immediate;
    // 4 MiB for one frame of commands, about 419 bytes for each of the 10,000 draws, so it has to
    // grow with kDraws. Declared before the arena, it also outlives it.
    std::vector<uint8_t> region(4 << 20);
    Arena arena;
    arena.init(region.data(), region.size());
    uint64_t calls = 0, draws = 0;
    for (auto _ : state) {
        ArenaScope scope;
        scope.begin(&arena, 0);
        CommandList list(sc.device, &scope);
        // Holds pointers to records made by the list, so all of them have to be applied before
        // finish_and_reset() and scope.end().
        std::vector<const uint8_t*> commands;
        commands.reserve(kDraws);
        const DrawDesc desc{2, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};
        for (uint32_t i = 0; i < kDraws; ++i) commands.push_back(list.add_draw(desc, sc.draw_state(i)));
        // Recording is timed as well, but the log is emptied only here, so the count covers just
        // what applying the commands sends.
        gpu::GpuControl::clear_log(ctx->context);
        for (const uint8_t* c : commands) ctx->apply_state_key(c);
        calls += gpu::GpuControl::calls(ctx->context).size();
        draws += kDraws;
        list.finish_and_reset();
        scope.end();
        // The reset comes after the count, so device calls it may make are not added to the total;
        // the next iteration's clear_log drops them.
        ctx->reset_state();
    }
    state.counters["draws_per_second"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
    state.counters["device_calls_per_draw"] = static_cast<double>(calls) / static_cast<double>(draws);
}
BENCHMARK(BM_FilteredCommandLists)->Unit(benchmark::kMillisecond);

// The same draws by hand: program, states, sampler and topology once a frame; the material's
// constants and textures when the material changes, the object's constants when the object does.
void BM_DirectCallsOnChange(benchmark::State& state) {
    Scene& sc = scene();
    gpu::GpuDeviceContext* dc = sc.device->immediate->context;
    const ShaderLibrary* lib = shader_library_in_slot(sc.device, 0);
    const GraphicsProgram* program = lib->program(0);
    uint64_t calls = 0, draws = 0;
    for (auto _ : state) {
        gpu::GpuControl::clear_log(dc);
        dc->set_shader(gpu::kStagePixel, program->shader(0));
        dc->set_shader(gpu::kStageVertex, program->shader(1));
        // State ids are one higher than the index of their entry in the device's table, so id 1
        // reads entry 0. The same subtraction follows for depth, rasterizer and sampler.
        const BlendKeyValue& b = sc.device->blend_keys.value<BlendKeyValue>(static_cast<int32_t>(sc.blend - 1));
        dc->om_set_blend_state(b.state, b.blend_factor, b.sample_mask);
        const DepthStencilKeyValue& d =
            sc.device->depth_stencil_keys.value<DepthStencilKeyValue>(static_cast<int32_t>(sc.depth - 1));
        dc->om_set_depth_stencil_state(d.state, d.stencil_ref);
        dc->rs_set_state(sc.device->rasterizers.value<RasterizerValue>(static_cast<int32_t>(sc.raster - 1)).variants[0]);
        gpu::GpuSamplerState* samplers[1] = {sc.device->samplers.value<SamplerValue>(static_cast<int32_t>(sc.sampler - 1)).state};
        dc->set_samplers(gpu::kStagePixel, 0, 1, samplers);
        dc->ia_set_primitive_topology(gpu::kTopologyTriangleList);
        // Starting each frame with no buffer bound makes the first draw set both the material and
        // the object.
        ConstantBufferHandle bound_material = kNoConstantBuffer, bound_object = kNoConstantBuffer;
        for (uint32_t i = 0; i < kDraws; ++i) {
            const DrawState s = sc.draw_state(i);
            // One test covers constants and textures, because draw_state picks the buffer and the
            // resource set by the same material index. If a set could change on its own, it would
            // need a test of its own.
            if (s.bindings.constant_buffers[0] != bound_material.value) {
                bound_material = ConstantBufferHandle(s.bindings.constant_buffers[0]);
                gpu::GpuBuffer* material[1] = {sc.device->constant_buffer(bound_material)->buffer};
                dc->set_constant_buffers(gpu::kStagePixel, 0, 1, material);
                dc->set_constant_buffers(gpu::kStageVertex, 0, 1, material);
                ResourceSetRecord* set = sc.device->resource_set(ResourceSetHandle(s.bindings.resource_sets[0]));
                gpu::GpuShaderResourceView* views[2] = {sc.device->texture(resource_slot_texture(set->handles()[0]))->shader_view,
                                                        sc.device->texture(resource_slot_texture(set->handles()[1]))->shader_view};
                dc->set_shader_resources(gpu::kStagePixel, 0, 2, views);
            }
            // The object changes every fourth draw. Only the vertex stage uses slot 1, so one call
            // is enough.
            if (s.bindings.constant_buffers[1] != bound_object.value) {
                bound_object = ConstantBufferHandle(s.bindings.constant_buffers[1]);
                gpu::GpuBuffer* object[1] = {sc.device->constant_buffer(bound_object)->buffer};
                dc->set_constant_buffers(gpu::kStageVertex, 1, 1, object);
            }
            dc->draw(6, 0);
        }
        // The calls made above are 7 for the shared state, 3 for each of 8 materials, 1 for each
        // of 2500 objects and 10,000 draws: 12,531 in all, or about 1.25 per draw if the log keeps
        // one entry per call.
        calls += gpu::GpuControl::calls(dc).size();
        draws += kDraws;
    }
    state.counters["draws_per_second"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
    state.counters["device_calls_per_draw"] = static_cast<double>(calls) / static_cast<double>(draws);
}
BENCHMARK(BM_DirectCallsOnChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
