#pragma once
// Clip bindings tie an animation graph (node sources of a rig asset) to one skeleton pose: the
// binding record holds the nodes, the channel defaults and the joint of every channel record; the
// job kernel plans the reachable nodes children first and evaluates them over recycled buffers
// from the job's frame arena.
#include <cstddef>
#include <cstdint>

#include "anim/anim_graph_nodes.h"
#include "anim/clips/graph_eval.h"
#include "script/binding/name_handle.h"
#include "script/binding/registries.h"

struct ComponentRef;
struct EntityContext;

struct ArenaScope;
struct JobRecord;
class RigAsset;
struct Pose;
class AnimGraphNode;

struct AnimGraphPlanEntry {
    AnimGraphNodeRecord node;
    GraphEvaluator evaluator;
    int32_t index;
    int32_t pad;
    float* inputs[13];
    uint8_t spare[384 - 40 - 13 * 8];
};
static_assert(sizeof(AnimGraphPlanEntry) == 384);

struct ClipBindingRecord {
    int32_t slot_count;     // c
    int32_t node_count;     // k
    int32_t channel_count;  // n
    int32_t spare;
    NameHandle* pose_name;
    uint8_t active;
    uint8_t two_pose;
    uint8_t pad[6];

    static size_t round16(size_t x) { return (x + 15) & ~size_t{15}; }
    static size_t size_for(int32_t k, int32_t c, int32_t n) { return round16(24 * static_cast<size_t>(k)) + 16 * static_cast<size_t>(c) + 2 * static_cast<size_t>(n) + 32; }
    size_t size() const { return size_for(node_count, slot_count, channel_count); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
    AnimGraphNodeRecord* nodes() { return reinterpret_cast<AnimGraphNodeRecord*>(bytes() + 32); }
    float* defaults() { return reinterpret_cast<float*>(bytes() + 32 + round16(24 * static_cast<size_t>(node_count))); }
    int16_t* joints() { return reinterpret_cast<int16_t*>(reinterpret_cast<unsigned char*>(defaults()) + 16 * static_cast<size_t>(slot_count)); }
};
static_assert(sizeof(ClipBindingRecord) == 32 && offsetof(ClipBindingRecord, active) == 24);

// The set of placed sources while linking, the inline, stack-held form of the pointer-keyed set
// (the heap-backed `PtrHashSet` of the binding core has the same hash and probing): 85 inline slots of 16 bytes {64-bit key, node index},
// empty key all ones, FNV-1a over the key's 8 bytes (least significant first) modulo the slot
// count, +1 probing with wrap-around; capacity max(n + 1, n x 100 / 75) for n entries.
struct InlinePtrHashSet {
    static constexpr int32_t kInlineSlots = 85;
    struct Slot {
        uint64_t key;
        uint8_t index;
        uint8_t pad[7];
    };
    static_assert(sizeof(Slot) == 16);
    Slot slots[kInlineSlots];
    int32_t capacity = 0;
    int32_t limit = 0;
    int32_t count = 0;
    int32_t grow_step = 0;

    static uint32_t hash(uint64_t key);
    // Sizes the set for n entries (at most what the inline slots hold); every slot empty.
    void reserve(int32_t n);
    // The slot of the key and whether it was there; a new key is stored (count + 1). A full set
    // with grow step 0 is fatal.
    int32_t find_or_insert(const void* key, bool* found);
    // The node index of a placed key, or -1.
    int32_t find(const void* key) const;
};

// The graph plan and its evaluation inside the clip-binding job.
struct AnimGraph {
    static constexpr int32_t kMaxNodes = 43;     // the outputs table
    static constexpr int32_t kMaxVisited = 64;
    static constexpr int32_t kStackSlots = 10;   // recycled buffers
    static constexpr size_t kPlanBytes = 24576;  // 64 entries of 384 bytes

    // The named items of a script-assembled graph (nodes the graph does not own), found by the
    // case-folded name hash.
    static constexpr int32_t kMaxItems = 64;
    struct Item {
        uint32_t hash;
        AnimGraphNode* node;
    };
    Item items[kMaxItems] = {};
    int32_t item_count = 0;
    // False when the graph already holds kMaxItems items.
    bool add_item(uint32_t hash, AnimGraphNode* node);
    // The item of the hash, or null for an unknown name.
    AnimGraphNode* find_item(uint32_t hash) const;

    // Writes the plan (children first) and returns its entry count.
    static int32_t build_plan(int32_t k, const AnimGraphNodeRecord* nodes, AnimGraphPlanEntry* plan);
    struct BufferStack {
        int32_t allocated;
        int32_t buffer_size;
        int32_t top;  // -1: empty
        float* buffers[kStackSlots];
        ArenaScope* arena;
    };
    static void execute(int32_t k, const AnimGraphNodeRecord* nodes, ArenaScope* arena, BufferStack* stack, float** outputs,
                        const float* defaults, int32_t c, const GraphEvalContext* context);
    // The job kernel (see ClipBinding::fill_job for its references).
    static void run_job(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
};

struct ClipBinding {
    RigAsset* rig;
    ClipBindingRecord* record;
    Pose* pose;
    uint64_t user_value;
    uint64_t source_pair[2];

    // Builds the record for the graph below `root`; false (nothing kept) without a checked rig
    // blob, for more than 43 nodes, or for a node with more inputs than the buffer stack holds.
    bool create(RigAsset* rig, AnimNodeSource* root, Pose* pose, uint64_t user, const uint64_t* pair);
    void destroy();
    void fill_job(JobRecord* job) const;
    // Alternates the history pose between the two given ones, job by job.
    void fill_job_double_buffered(JobRecord* job, Pose* history[2]);
    int32_t history_counter = 0;
};

void clip_binding_init_channel_defaults(const RigBlob& rig, float* defaults);

class JobSystem;
// Runs the bindings' graph jobs: with a job system as one submission on a free worker, waited for
// before the return; without one, one after another on the calling thread. Returns the count run.
int32_t run_clip_binding_jobs(JobSystem* jobs, const ClipBinding* const* bindings, int32_t count);

struct LuaBoundClass;
extern LuaBoundClass g_anim_graph_class;
extern LuaBoundClass g_clip_binding_class;
extern LuaBoundClass g_clip_binding_record_class;
extern const JobTypeDescriptor kClipBindingJobType;
