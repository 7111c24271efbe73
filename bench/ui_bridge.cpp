// One pass of 1,024 interface batches (a new transform every 8 batches, two textures each) drawn
// through the framework's render bridge on the headless device, against the same draws recorded
// with CommandList::add_draw_blocks from blocks built once beforehand, with the same constant
// uploads (one transform buffer per 8 draws) and the same submission to the immediate context.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/render_bench_support.h"
#include "host/testing/gpu_control.h"
#include "objects/ui/fw_render_bridge.h"
#include "render/command_list.h"
#include "render/render_context.h"
#include "render/shader_library.h"
#include "render/shader_library_loader.h"
#include "script/binding/arena.h"
#include "script/binding/heap.h"

namespace {

namespace gpu = host::gpu;

constexpr int32_t kBatches = 1024;
// Must divide kBatches evenly, because the quotient, 1024 / 8 = 128, sizes the transform array and
// the groups of prebuilt blocks.
constexpr int32_t kBatchesPerTransform = 8;

using bench_support::BenchWindow;
using bench_support::name_of;

// The device, shader library, bridge and textures that both benchmarks draw with. The constructor
// builds them in order of dependence and the destructor takes them down in reverse.
struct Scene {
    BenchWindow window;
    RenderDevice* device = nullptr;
    std::vector<uint8_t> data;
    uint8_t* header_part = nullptr;
    int32_t slot = -1;
    FwRenderBridge* bridge = nullptr;
    FwNamedProxy* textures[2] = {};
    float transforms[kBatches / kBatchesPerTransform][16];
    float colour[4] = {1, 1, 1, 1};

    Scene() {
        gpu::GpuControl::reset();
        RenderSettings s{};
        RenderSettings::set_defaults(&s);
        // Must hold the bridge's own constant buffers together with the 128 that BM_PrebuiltBlocks
        // creates.
        s.constant_buffer_capacity = 2048;
        s.texture_capacity = 64;
        device = RenderDevice::create(&window, RenderWindowDesc{1280, 720, 0}, s);
        // The global is set before the shader library and the bridge are created, and cleared in
        // the destructor after the device has gone.
        g_render_system.device = device;

        ShaderLibraryWriter w;
        w.add_shader(kLibraryPixel, {'p', 's'});
        w.add_shader(kLibraryVertex, {'v', 's'});
        GraphicsProgram p = ShaderLibraryWriter::make_program(0, 0);
        // The masks have one bit per slot: 0xF declares constant buffers 0 to 3, and 0x3 declares
        // two samplers and two textures, matching the two textures of each batch.
        p.constant_buffer_masks[0] = p.constant_buffer_masks[1] = 0xF;
        p.constant_buffer_union = 0xF;
        p.sampler_masks[0] = p.sampler_union = 0x3;
        p.resource_set_masks[0] = p.resource_set_union = 0x3;
        p.shader_resource_masks[0] = 0x3;
        w.add_program(p);
        const uint32_t cb[4] = {w.add_constant_buffer(0, std::vector<uint8_t>(64, 0)),
                                w.add_constant_buffer(0, std::vector<uint8_t>(64, 0)),
                                w.add_constant_buffer(0, std::vector<uint8_t>(16, 0)),
                                w.add_constant_buffer(0, std::vector<uint8_t>(80, 0))};
        // Every program name of the bridge gets a technique, and all of them share the one program
        // added above. The last two turns take the quad names: i = kFwProgramCount reads
        // kFwQuadProgramNames[0].
        for (int32_t i = 0; i < kFwProgramCount + 2; ++i) {
            ShaderLibraryWriter::Technique t;
            t.name = i < kFwProgramCount ? kFwProgramNames[i] : kFwQuadProgramNames[i - kFwProgramCount];
            t.passes = {{{0, 0}}};
            // The four constant buffer layouts, of 64, 64, 16 and 80 bytes, are attached to this
            // one technique; the others have none.
            if (t.name == kFwConstantSourceProgram)
                for (uint32_t k = 0; k < 4; ++k) t.layouts.push_back({kFwConstantBufferNames[k], k, cb[k], {}});
            w.add_technique(t);
        }
        LibraryFile f = w.build();
        // The header is copied to a 16-byte aligned block of the engine heap, which the destructor
        // frees after releasing the library. The data part stays in a member, so it lives as long
        // as the scene.
        header_part = static_cast<uint8_t*>(engine_heap().allocate(f.header.size(), 16));
        std::memcpy(header_part, f.header.data(), f.header.size());
        data = f.data;
        g_render_system.shader_library = ShaderLibrary::create_shaders(
            device, &slot, {header_part, static_cast<uint32_t>(f.header.size()), data.data(), static_cast<uint32_t>(data.size())});

        bridge = fw_new<FwRenderBridge>(device);
        textures[0] = bridge->create_texture("a", 16, 16, 1, false);
        textures[1] = bridge->create_texture("b", 16, 16, 1, false);
        for (int32_t t = 0; t < kBatches / kBatchesPerTransform; ++t) {
            std::memset(transforms[t], 0, sizeof(transforms[t]));
            // An identity matrix whose element 12 is the group number, so no two groups have the
            // same transform contents.
            transforms[t][0] = transforms[t][5] = transforms[t][10] = transforms[t][15] = 1.0f;
            transforms[t][12] = static_cast<float>(t);
        }
    }
    ~Scene() {
        textures[0]->release();
        textures[1]->release();
        bridge->release();
        ShaderLibrary::release(device, slot);
        engine_heap().free(header_part);
        RenderDevice::destroy(device);
        g_render_system = {nullptr, nullptr};
    }
};

// Built on first use and kept to the end of the process. The benchmark library may call a
// benchmark function several times while it settles the iteration count, and those calls share
// this scene.
Scene& scene() {
    static Scene s;
    return s;
}

// Each iteration is a whole frame: fill the vertex and index streams, submit the batches, end the
// pass, then count and clear the device's log. The stream filling and the bookkeeping are inside
// the timed loop.
void BM_BridgePass(benchmark::State& state) {
    Scene& sc = scene();
    RenderContext* ctx = sc.device->immediate;
    std::vector<uint8_t> region(8 << 20);
    Arena arena;
    arena.init(region.data(), region.size());
    uint64_t draws = 0;
    for (auto _ : state) {
        ArenaScope scope;
        scope.begin(&arena, 0);
        ++sc.device->frame_counter;  // a new frame: the pools take back the last frame's buffers
        FwRenderBridge* b = sc.bridge;
        // The scope is local to this iteration, so the bridge has to be given the new one before
        // begin_frame.
        b->set_frame_arena(&scope);
        b->begin_frame();
        b->set_render_target(nullptr);
        auto* v = static_cast<uint8_t*>(b->map_vertices(4 * kFwVertexStride * kBatches));
        std::memset(v, 0, 4 * kFwVertexStride * kBatches);
        b->unmap_vertices();
        auto* idx = static_cast<uint16_t*>(b->map_indices(12 * kBatches));
        for (int32_t i = 0; i < kBatches; ++i) {
            const uint16_t q[6] = {0, 1, 2, 0, 2, 3};
            // All batches repeat the indices 0 to 3, since vertex_offset moves each one to its own
            // four vertices. The pointer counts 16-bit indices: batch 3 starts at index 18, which
            // is byte 36.
            std::memcpy(idx + 6 * i, q, 12);
        }
        b->unmap_indices();
        for (int32_t i = 0; i < kBatches; ++i) {
            FwRenderBatch batch{};
            batch.program = 1;
            batch.flags = kFwBatchColourWrites | (1u << kFwBatchBlendShift);
            batch.vertex_offset = static_cast<uint32_t>(i) * 4 * kFwVertexStride;
            batch.first_index = static_cast<uint32_t>(i) * 6;
            batch.index_count = 6;
            batch.textures[0] = {sc.textures[0], fw_sampler_key(1, 0, 0)};
            batch.textures[1] = {sc.textures[1], fw_sampler_key(1, 0, 0)};
            batch.transform = sc.transforms[i / kBatchesPerTransform];
            // Eight batches in a row share a key, and keys start at 1: batches 0 to 7 have key 1
            // and batches 1016 to 1023 have key 128. The key has to change whenever the matrix
            // does.
            batch.transform_key = static_cast<uint32_t>(i / kBatchesPerTransform) + 1;
            batch.colour = sc.colour;
            batch.colour_key = 1;
            b->draw_batch(batch);
        }
        // The pass is ended before scope.end(), while the frame memory lent to the bridge is still
        // held.
        b->end_pass_and_forget();
        scope.end();
        draws += gpu::GpuControl::count(ctx->context, gpu::GpuCallOp::kDrawIndexed);
        // The log is cleared after each count, otherwise the next pass would count these draws
        // again and the sum would grow too fast.
        gpu::GpuControl::clear_log(ctx->context);
        ctx->reset_state();
    }
    // A check that the work was done: if each batch becomes one draw, this reads 1024. A lower
    // figure means that draws were dropped or merged and the times do not compare.
    state.counters["draws_per_pass"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["batches_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBatches, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgePass)->Unit(benchmark::kMicrosecond);

// The same draws from blocks built once: per transform group one state block (program, streams,
// constant buffers, textures); the fixed blocks are the bridge's own, already built.
void BM_PrebuiltBlocks(benchmark::State& state) {
    Scene& sc = scene();
    RenderDevice* device = sc.device;
    RenderContext* ctx = device->immediate;
    FwRenderBridge* b = sc.bridge;
    std::vector<uint8_t> block_region(1 << 20);
    Arena block_arena;
    block_arena.init(block_region.data(), block_region.size());
    // Holds the state blocks and vertex inputs for the whole run, apart from the scope that each
    // pass opens and ends. It must stay open until the last pass has used them.
    ArenaScope blocks_scope;
    blocks_scope.begin(&block_arena, 0);
    constexpr int32_t kGroups = kBatches / kBatchesPerTransform;
    std::vector<ConstantBufferHandle> transform_buffers;
    uint8_t zeros[64] = {};
    for (int32_t g = 0; g < kGroups; ++g)
        transform_buffers.push_back(device->create_constant_buffer(name_of("t"), zeros, 64, 0x85, kNoConstantBuffer));
    const ShaderLibrary* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    // Record 1 is the program that BM_BridgePass selects with batch.program = 1, so both
    // benchmarks draw with the same technique.
    const RenderStateBlock* technique = lib->technique(static_cast<uint32_t>(b->program_records[1]))->block();
    std::vector<const RenderStateBlock*> group_blocks;
    for (int32_t g = 0; g < kGroups; ++g) {
        // A 16-byte record: the head with the index buffer in bytes 0 to 7, then one vertex stream
        // with its offset at 8, buffer handle at 12 and stride at 14. The stride has a single
        // byte, so it must stay below 256.
        auto* vi = static_cast<uint8_t*>(blocks_scope.allocate(16, 8));
        const VertexInputDesc head{0, b->index_stream->buffer.value, 1, 0};
        std::memcpy(vi, &head, 8);
        const uint32_t offset = 0;
        const uint16_t handle = b->vertex_stream->buffer.value;
        std::memcpy(vi + 8, &offset, 4);
        std::memcpy(vi + 12, &handle, 2);
        vi[14] = kFwVertexStride;
        RenderStateDesc desc{};
        desc.presence = kPresenceTechnique | kPresenceBindings;
        desc.technique_arg = static_cast<int32_t>(b->programs[1].program);
        draw_bindings_reset(desc.bindings);
        desc.bindings.vertex_input = reinterpret_cast<const VertexInputDesc*>(vi);
        desc.bindings.constant_buffer_mask = 0xF;
        // Slot 0 is the group's own transform buffer. Slots 1 to 3 are the bridge's template
        // buffers, the same for every group.
        desc.bindings.constant_buffers[0] = transform_buffers[static_cast<size_t>(g)].value;
        for (int32_t k = 1; k < 4; ++k) desc.bindings.constant_buffers[k] = b->pools[k].template_handle.value;
        desc.bindings.resource_set_mask = 0x3;
        desc.bindings.resource_sets[0] = static_cast<uint16_t>(sc.textures[0]->texture_handle().value | 0x4000);
        desc.bindings.resource_sets[1] = static_cast<uint16_t>(sc.textures[1]->texture_handle().value | 0x4000);
        group_blocks.push_back(RenderStateBlock::create_from_desc(&blocks_scope, desc));
    }
    // The same sampler key as the batches in BM_BridgePass use, turned into the column of the
    // sampler grid.
    const uint8_t linear = fw_sampler_slot(fw_sampler_key(1, 0, 0));
    std::vector<uint8_t> region(8 << 20);
    Arena arena;
    arena.init(region.data(), region.size());
    std::vector<const uint8_t*> commands(kBatches);
    const TextureHandle back = device->textures.handle_of(device->back_buffer);
    const PassViewport viewport{0, 1280, 0, 720, 0.0f, 1.0f};
    static const ClearValues kKeep{0, 0xFF, 0, 0};
    uint64_t draws = 0;
    for (auto _ : state) {
        ArenaScope scope;
        scope.begin(&arena, 0);
        CommandList list(device, &scope);
        RenderPass* pass = list.begin_pass(0, nullptr, 1, &back, b->default_depth, &viewport, nullptr);
        for (int32_t i = 0; i < kBatches; ++i) {
            const int32_t g = i / kBatchesPerTransform;
            // True for i = 0, 8, 16 and so on, giving 128 uploads a pass. They reach the context
            // while the draws are still being recorded, which works because each group has its own
            // buffer and none is overwritten before it is drawn.
            if (i % kBatchesPerTransform == 0)
                ctx->update_constant_buffer(transform_buffers[static_cast<size_t>(g)], sc.transforms[g], 64);
            // The choices mirror the bridge's batches: blend block 1 for the blend bits in
            // batch.flags, and the linear sampler on the two textured slots. The count of 11
            // passed below includes the closing null, so a change to the list must change the
            // array size and that count too.
            const RenderStateBlock* blocks[11] = {group_blocks[static_cast<size_t>(g)], b->rasterizer_blocks[0], b->blend_blocks[1],
                                                  b->depth_blocks[0], b->sampler_grid[0][linear], b->sampler_grid[1][linear],
                                                  b->sampler_grid[2][0], b->sampler_grid[3][0], b->sampler_grid[4][0],
                                                  technique, nullptr};
            const DrawDesc draw{2, 0, static_cast<uint32_t>(i) * 6, kNoBuffer, 0, 0, kDrawIndexed, kPrimitiveTriangleList};
            commands[static_cast<size_t>(i)] = list.add_draw_blocks(draw, 11, blocks);
        }
        // Recording is closed before the pass starts on the context. The commands lie in this
        // pass's scope, so they have to be applied before scope.end().
        list.finish_and_reset();
        ctx->begin_pass(*pass, &kKeep);
        for (const uint8_t* c : commands)
            if (c) ctx->apply_state_key(c);
        scope.end();
        draws += gpu::GpuControl::count(ctx->context, gpu::GpuCallOp::kDrawIndexed);
        gpu::GpuControl::clear_log(ctx->context);
        ctx->reset_state();
    }
    // The scene and its device outlive this call, so the buffers are given back here. Left alive,
    // 16 calls of 128 buffers would come to the whole capacity of 2048.
    for (ConstantBufferHandle h : transform_buffers) device->destroy_constant_buffer(h);
    blocks_scope.end();
    state.counters["draws_per_pass"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["batches_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBatches, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrebuiltBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
