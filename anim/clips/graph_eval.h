#pragma once
// The evaluators of an animation graph's node types over track buffers (one 16-byte slot per
// track: rotation quaternions, translations with w 0, scales with w 1, four curve values), the
// node data each type reads and the context an evaluation passes to every evaluator. The graph's
// scheduler calls kGraphEvaluators[type]; an evaluator returns the buffer holding its result: its
// output buffer or one of its inputs.
#include <cstddef>
#include <cstdint>

#include "anim/clips/anim_clip.h"

struct Pose;

// Inputs and layers whose weight is at or below it are inactive.
constexpr float kGraphActiveWeight = 1.0e-4f;
constexpr int32_t kGraphMaxInputs = 13;

// One 8-byte descriptor per track, after the blob's uint32 count.
struct AnimTrackDesc {
    uint16_t type;          // AnimTrackType
    uint16_t group;         // compared by group-reset nodes
    uint16_t weight_index;  // into a layer's mask
    uint16_t reserved;
};
static_assert(sizeof(AnimTrackDesc) == 8);

// A 72-byte binding record: flags at byte 4 (1 rotation, 2 translation, 4 scale, 8 extra
// channels), then one uint16 slot per set flag, in that order.
struct AnimBinding {
    uint8_t reserved0[4];
    uint16_t flags;
    uint8_t reserved6[2];
    uint16_t slots[4];
    uint8_t reserved16[56];
};
static_assert(sizeof(AnimBinding) == 72 && offsetof(AnimBinding, flags) == 4 && offsetof(AnimBinding, slots) == 8);

struct GraphEvalContext {
    const unsigned char* track_blob;  // uint32 count, then AnimTrackDesc records
    int32_t track_count;
    int32_t binding_count;
    const AnimBinding* bindings;
    const int16_t* joints;  // per binding; kInvalidJoint when unbound
    Pose* pose;
    Pose* second_pose;  // or null

    const AnimTrackDesc& track(int32_t i) const {
        return reinterpret_cast<const AnimTrackDesc*>(track_blob + 4)[i];
    }
};

// Node data; each begins with an 8-byte head no evaluator reads.
struct GroupResetData {
    uint8_t head[8];
    uint32_t group;
};
template <int N>
struct PriorityBlendData {
    uint8_t head[8];
    float weights[N];
    int32_t priorities[N];
};
// 13 layers; mask i holds 4 M floats indexed by a track's weight index, from byte 176.
struct AnimLayerTable {
    int32_t reserved;
    int32_t mask_size;  // M: float4s per mask
    float weights[kGraphMaxInputs];
    int32_t priorities[kGraphMaxInputs];
    int32_t modes[kGraphMaxInputs];  // 0 override, 1 additive on the right, else additive on the left
    uint8_t pad[12];

    const float* mask(int32_t layer) const {
        return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(this) + sizeof(AnimLayerTable)) +
               static_cast<size_t>(layer) * 4 * static_cast<size_t>(mask_size);
    }
};
static_assert(sizeof(AnimLayerTable) == 176);
// The scheduler reads the layer count at byte 16 and the layers' weights (element j + 2 of the
// table as floats: weight j) through the table reference at byte 240.
struct LayerBlendData {
    uint8_t head[8];
    uint8_t reserved8[8];
    int32_t layer_count;
    uint8_t reserved20[220];
    const AnimLayerTable* table;
};
struct Blend2Data {
    uint8_t head[8];
    uint8_t reserved[16];
    const float* weights;  // a, b
};
struct SampleClipData {
    uint8_t head[8];
    int32_t clip;  // -1: none (the scheduler skips the node)
    float time;    // seconds
    uint8_t reserved[8];
    const AnimClip* record;
    const int16_t* map;  // the record's TrackMap, checked against the graph's tracks when it is set
};
struct StoredTracksData {
    uint8_t head[8];
    const float* tracks;
};
static_assert(offsetof(GroupResetData, group) == 8 && offsetof(PriorityBlendData<2>, priorities) == 16 &&
              offsetof(PriorityBlendData<6>, priorities) == 32);
static_assert(offsetof(LayerBlendData, layer_count) == 16 && offsetof(LayerBlendData, table) == 240);
static_assert(offsetof(Blend2Data, weights) == 24 && offsetof(StoredTracksData, tracks) == 8);
static_assert(offsetof(SampleClipData, clip) == 8 && offsetof(SampleClipData, time) == 12 &&
              offsetof(SampleClipData, record) == 24 && offsetof(SampleClipData, map) == 32);

using GraphEvaluator = float* (*)(void* data, float* out, float* const* inputs, int32_t input_count, uintptr_t zero,
                                  const GraphEvalContext* context);

namespace GraphEval {
float* passthrough(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* priority_blend2(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* priority_blend3(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* priority_blend4(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* priority_blend6(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* layer_blend(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* blend2(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* sample_clip(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* stored_tracks(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* write_pose(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
float* write_matrices(void*, float*, float* const*, int32_t, uintptr_t, const GraphEvalContext*);
}  // namespace GraphEval

// Indexed by node type 0 to 10; no other type has an evaluator.
constexpr int32_t kGraphNodeTypeCount = 11;
extern const GraphEvaluator kGraphEvaluators[kGraphNodeTypeCount];
inline GraphEvaluator graph_evaluator(uint32_t type) {
    return type < static_cast<uint32_t>(kGraphNodeTypeCount) ? kGraphEvaluators[type] : nullptr;
}
