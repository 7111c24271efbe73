#pragma once
// The node sources of an animation graph as a rig asset describes them, the operation table per
// node type (gather, input count, input, prepare, bind), the rig blob's channel tables and the
// graph's node records. The evaluators of the node types are those of anim/clips/graph_eval.h:
// they read a source's parameters as their node data (the record from byte 0), the rig's
// channel-slot table as the track descriptor blob and its channel records as the binding records
// (a channel record names a joint and lists its slots: rotation (flag 1), translation (flag 2),
// scale (flag 4), then further slots (flag 8) that hold plain words).
#include <cstddef>
#include <cstdint>

struct Pose;
class RigAsset;
struct ClipData;

// A node source record. The parameter bytes are read by offset from the record start, as the
// node data of its type (graph_eval.h):
//   types 1-4: input weights as floats from byte 8, then the inputs' priorities;
//   type 5: int32 layer count at byte 16, at byte 240 the pointer to the AnimLayerTable (as
//           floats, its element j + 2 is the weight of input j);
//   type 6: at byte 24 a pointer to the two weights;
//   type 7: int32 clip index at byte 8 (-1: none), the sample time (float seconds) at byte 12,
//           the AnimClip at byte 24 and its track map at byte 32;
//   type 8: at byte 8 a pointer to c 16-byte channel values that the node copies out.
struct AnimNodeSource {
    static constexpr int32_t kMaxInputs = 13;
    uint32_t type;
    uint8_t flag;  // start-from-defaults
    uint8_t pad[3];
    unsigned char params[240];
    int32_t input_count;
    int32_t pad2;
    AnimNodeSource* inputs[kMaxInputs];

    float* param_float(size_t byte) { return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(this) + byte); }
    int32_t* param_int(size_t byte) { return reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(this) + byte); }
    void** param_ptr(size_t byte) { return reinterpret_cast<void**>(reinterpret_cast<unsigned char*>(this) + byte); }
};
static_assert(offsetof(AnimNodeSource, params) == 8 && offsetof(AnimNodeSource, input_count) == 248 &&
              offsetof(AnimNodeSource, inputs) == 256);

// One 56-byte row per node type.
struct AnimGraphNodeSourceOps {
    // Appends the source's descendants, children first, then the source; false when the list is full.
    bool (*gather)(AnimNodeSource* source, AnimNodeSource** list, int32_t* count, int32_t capacity, const Pose* pose);
    int32_t (*input_count)(const AnimNodeSource* source);
    AnimNodeSource* (*input)(const AnimNodeSource* source, int32_t j);
    void* spare;
    void (*prepare)(AnimNodeSource* source);
    void (*bind)(AnimNodeSource* source, const RigAsset* rig);
    void* seventh;
};
static_assert(sizeof(AnimGraphNodeSourceOps) == 56);
constexpr int32_t kAnimNodeTypeCount = 11;
// The row of a type, or null for a type outside 0..10.
const AnimGraphNodeSourceOps* anim_node_source_ops(uint32_t type);

// The rig blob: at the offsets stored at +12, +16 and +20, the channel-slot table (count c, c
// 8-byte items), the channel records (count n, n 72-byte records) and the name table (count N, N
// words, then 16-bit name offsets from the table start).
struct RigChannelRecord {
    static constexpr int32_t kMaxSlots = 32;
    int32_t name_index;
    uint16_t flags;
    uint16_t slot_count;
    uint16_t slots[kMaxSlots];
};
static_assert(sizeof(RigChannelRecord) == 72);

struct RigBlob {
    const unsigned char* bytes;
    size_t size;

    // Checks every offset, count, slot index and name against the size; once, when the bytes come in.
    static bool check(const unsigned char* blob, size_t size);
    const unsigned char* at_offset(int field) const {
        int32_t off;
        __builtin_memcpy(&off, bytes + field, 4);
        return bytes + off;
    }
    const unsigned char* slot_table() const { return at_offset(12); }
    const unsigned char* channel_table() const { return at_offset(16); }
    int32_t slot_count() const { return *reinterpret_cast<const int32_t*>(slot_table()); }
    int32_t channel_count() const { return *reinterpret_cast<const int32_t*>(channel_table()); }
    const RigChannelRecord* channel(int32_t i) const {
        return reinterpret_cast<const RigChannelRecord*>(channel_table() + 4 + 72 * static_cast<size_t>(i));
    }
    const char* name(int32_t index) const;
};

// A node of a clip binding's graph (24 bytes in the binding record; the script-created graph
// nodes derive from the separate AnimGraphNode base).
struct AnimGraphNodeRecord {
    uint8_t input_count;
    uint8_t inputs[13];  // input node indices, in input order
    uint8_t type;        // 0-10
    uint8_t from_defaults;
    void* params;  // the node's source record
};
static_assert(sizeof(AnimGraphNodeRecord) == 24 && offsetof(AnimGraphNodeRecord, type) == 14 && offsetof(AnimGraphNodeRecord, params) == 16);
