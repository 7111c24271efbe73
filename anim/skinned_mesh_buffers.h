#pragma once
// The per-frame instance buffer set of a model renderer: up to 4,096 draw slots. Its writers (the
// scene's visibility job) see the frame's view: per-slot draw records with an atomic instance
// counter, the indirect draw arguments and 32-byte slot records staged on the CPU, two 4-byte
// stream windows and two matrix windows mapped into this frame's half of the upload buffers, a
// write cursor, the slot base of the half and the bitset of slots already written. Header-only so
// the render backend can fill it; the set's creation and per-frame operations are in
// anim/skinning/skin_buffers.h.
#include <atomic>
#include <cstdint>

#include "render/constant_blocks.h"
#include "render/render_context.h"
#include "render/render_device.h"

struct RenderStateBlock;

struct SkinDrawRecord {
    std::atomic<int32_t> instances;  // groups counted this frame
    int32_t reserved;
    uint32_t index_count;
    uint32_t start_index;
    int32_t base_vertex;
};
static_assert(sizeof(SkinDrawRecord) == 20);

struct SkinDrawArgs {
    uint32_t index_count;
    uint32_t instance_count;
    uint32_t start_index;
    int32_t base_vertex;
    uint32_t start_instance;
};
static_assert(sizeof(SkinDrawArgs) == 20);

struct SkinnedMeshBuffers {
    static constexpr int32_t kMaxRecords = 4096;

    uint8_t binding_slot = 0;
    BufferHandle argument_buffer = kNoBuffer;   // GPU draw arguments, 20 bytes per slot
    BufferHandle skin_buffers[2] = {};  // GPU streams A and B, 4 bytes per slot
    RenderStateBlock* state_block = nullptr;
    int32_t record_count = 0;  // used slots: records, outputs, boxes and the two int arrays hold this many
    SkinDrawRecord* records = nullptr;
    SkinDrawArgs* outputs = nullptr;             // draw-argument staging
    float (*boxes)[8] = nullptr;                 // slot-record staging
    int32_t* instance_slots = nullptr;           // stream A window
    int32_t* material_indices = nullptr;         // stream B window
    float (*instance_matrices)[16] = nullptr;    // matrix window A
    float (*instance_matrices_b)[16] = nullptr;  // matrix window B
    int32_t instance_capacity = 0;
    std::atomic<int32_t> instance_count{0};  // write cursor
    int32_t instance_base = 0;               // slot base of this frame's half
    std::atomic<uint32_t> written[kMaxRecords / 32] = {};  // the 512-byte slot bitset

    // Owned by SkinnedMeshBuffers::init/release (all zero for a set filled by hand).
    RenderDevice* device = nullptr;
    int32_t half = 0;
    bool frame_mapped = false;       // the view's windows are mapped (begin of frame succeeded)
    int32_t* spare_words = nullptr;  // 4 bytes per slot, not touched per frame
    BufferHandle argument_upload = kNoBuffer;
    BufferHandle stream_uploads[2] = {};
    BufferHandle matrix_sets[2] = {};
    BufferHandle slot_records = kNoBuffer;
    // Mappings of the stream A upload, stream B upload, matrix set A and matrix set B.
    MapRange window_maps[4] = {};
    ResourceSetBinding binding{nullptr, nullptr, kNoResourceSet, 0};

    // On the render system's device.
    static SkinnedMeshBuffers* init(SkinnedMeshBuffers* set, int32_t reserved);
    // On `device` (null: the CPU blocks only).
    static SkinnedMeshBuffers* init_on(SkinnedMeshBuffers* set, RenderDevice* device);
    static void release(SkinnedMeshBuffers* set, RenderDevice* device);

    // Marks record i written this frame; true for the first caller.
    bool claim(int32_t i) {
        const uint32_t bit = 1u << (i & 31);
        return (written[i >> 5].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
    }
    void reset_frame() {
        instance_count.store(0, std::memory_order_relaxed);
        for (auto& w : written) w.store(0, std::memory_order_relaxed);
        for (int32_t i = 0; i < record_count; ++i) records[i].instances.store(0, std::memory_order_relaxed);
    }
};
