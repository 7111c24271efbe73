#pragma once
// The base of the graph nodes that scripts assemble into animation graphs, the evaluation records
// handed to their operations, and the blend context in which blend nodes declare their parameters
// and add weighted clips.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/modules/clip_player.h"

class ClipLibrary;
struct LuaStackRef;

// What every evaluation operation receives: the variant flag (1 plain, 0 variant) and, for the
// instance record of a phase-driven node, its phase.
struct EvaluationRecord {
    uint8_t variant_flag = 1;
    uint8_t pad[3] = {};
    float phase = 0.0f;
};

// Parameters and the weighted clip list built during one evaluation.
struct BlendContext {
    static constexpr int32_t kMaxClips = 32;
    struct ClipEntry {
        int32_t clip_hash;  // case-folded name hash of the clip
        int32_t pad0;
        float weight;
        int32_t pad1;
    };
    static_assert(sizeof(ClipEntry) == 16);

    SortedKeyFloatTable parameters;
    int32_t clip_count = 0;
    ClipEntry clips[kMaxClips] = {};

    // Appends an entry for the clip (weight 0) and returns its index; -1 for a negative id, an id
    // the library cannot name, or a full list.
    static int32_t add_clip(int32_t clip_id, BlendContext* context, const ClipLibrary* library, uintptr_t passthrough);
    // Index of the entry whose clip resolves to the id through the library, or -1.
    int32_t find_clip(int32_t clip_id, const ClipLibrary* library) const;
};

// The engine-side base of a graph node: 64 bytes ahead of the node type's own fields.
class AnimGraphNode {
public:
    explicit AnimGraphNode(uint32_t type_id);
    AnimGraphNode(const AnimGraphNode&) = delete;
    AnimGraphNode& operator=(const AnimGraphNode&) = delete;
    virtual ~AnimGraphNode();

    // The five evaluation operations and the name query; the base does nothing and answers null.
    virtual void* gather(void* a, const EvaluationRecord* r1, int32_t n);
    virtual void* sample(void* a, const EvaluationRecord* r2, void* b);
    virtual void* bind(void* a, void* b, void* c, const char* name, const EvaluationRecord* r1);
    virtual int32_t input_count(int32_t n, void* a, const EvaluationRecord* r2);
    virtual void* blend(void* out, void* a, float x, void* b, void* c, const EvaluationRecord* r2, void* d);
    virtual const char* item_name(void* ignored, const EvaluationRecord* r3);
    // The optional result: the base stores 0 into the result word and into the count when given.
    virtual void optional_result(uint64_t* result, int32_t* out_count);
    // Blend nodes: declare their parameters, write them from a description table (may be null) and
    // add their weighted clips.
    virtual void declare_parameters(BlendContext* context);
    virtual void write_parameters(const EvaluationRecord* instance, BlendContext* context, const LuaStackRef* description);
    virtual void add_weighted_clips(const ClipLibrary* library, void* ignored, uintptr_t passthrough, void* ignored2,
                                    BlendContext* context);

    bool has_id(int32_t id) const { return id == node_id; }
    uint32_t type_id() const { return type_id_; }

    uint32_t type_id_;
    uint32_t type_words[5] = {};  // the rest of the type part
    int32_t reserved0 = 0;
    int32_t node_id = 0;
    NameHandle* base_name;  // the empty name, pinned
    int32_t reserved1 = 0;
    int32_t priority = 127;
    int16_t flags16 = 256;
    uint8_t flag8 = 0;
};
static_assert(sizeof(AnimGraphNode) == 64 && alignof(AnimGraphNode) == 8);
// Type part at 8, node id at 36, the name at 40 (the base is not standard-layout, so offsets
// are checked by the tests).

// Declares each key in order (value 0, duplicates kept), then sorts the table by key once.
void declare_parameter_keys(BlendContext* context, const uint32_t* keys, int32_t n);
template <size_t N>
void declare_parameter_keys(BlendContext* context, const uint32_t (&keys)[N]) {
    declare_parameter_keys(context, keys, static_cast<int32_t>(N));
}

struct LuaBoundClass;
extern LuaBoundClass g_anim_graph_node_class;
