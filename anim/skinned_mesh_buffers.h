#pragma once
// Per-model skinning buffers, as far as the scene's visibility job uses them for instanced
// objects: per-group draw records with an atomic instance counter, the indirect draw arguments,
// boxes and two int arrays written once per frame per record, the frame's instance matrices and
// the bitset of records already written. Header-only so the render backend can fill it.
#include <atomic>
#include <cstdint>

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
    BufferHandle argument_buffer = 0;
    BufferHandle skin_buffers[2] = {};
    RenderStateBlock* state_block = nullptr;
    int32_t record_count = 0;  // records, outputs, boxes and the two int arrays hold this many
    SkinDrawRecord* records = nullptr;
    SkinDrawArgs* outputs = nullptr;
    float (*boxes)[8] = nullptr;
    int32_t* instance_slots = nullptr;
    int32_t* material_indices = nullptr;
    float (*instance_matrices)[16] = nullptr;
    int32_t instance_capacity = 0;
    std::atomic<int32_t> instance_count{0};
    int32_t instance_base = 0;
    std::atomic<uint32_t> written[kMaxRecords / 32] = {};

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
