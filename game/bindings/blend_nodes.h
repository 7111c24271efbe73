#pragma once
// Graph nodes that scripts build into animation graphs: the slot blend node (up to three clips
// chosen by position from a table of 32), the packed slot blend node (position and weight in one
// number per slot), the variant switch (forwards to the item of the record's variant) and the
// label node (a name only).
#include <cstddef>
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "script/binding/dyn_array.h"
#include "script/binding/hash.h"
#include "script/binding/int_hash_map.h"

class ClipLibrary;
struct AnimGraph;

// The suffix of a clip's variant, the name of the default variant and the suffix that tags the
// variant items of a switch.
inline constexpr char kVariantSuffix[] = "_v";
inline constexpr char kDefaultVariantName[] = "default";
inline constexpr char kSwitchSuffix[] = "_alt";
static_assert(sizeof(kVariantSuffix) == 3);

// The clip id of a clip name: the case-folded name hash resolved by the library (-1 without one).
int32_t clip_id_of(const ClipLibrary* library, const char* name);
// The name with the variant suffix appended, cut to fit a 261-character buffer.
void append_variant_suffix(const char* name, char out[261]);
// float to int32 truncated toward zero; NaN and values outside the range give the int32 minimum.
int32_t truncate_to_int32(float x);

class SlotBlendNode : public AnimGraphNode {
public:
    static constexpr uint32_t kTypeId = 0x82DBA1E1u;
    static constexpr int32_t kTableSize = 32;
    // blend.x (h), blend.y (g), blend.z (slot 2 weight), slots.x/y/z (positions), variant.
    static constexpr uint32_t kKeys[7] = {0xC824736Cu, 0x5A858DE0u, 0xE1A4FA01u, 0x857C553Fu,
                                          0x0B61902Bu, 0x4E5B6648u, 0xD2D40DB6u};

    SlotBlendNode(NameHandle* name, const ClipLibrary* library);
    ~SlotBlendNode() override;

    // Stores the clip id of the name (and of its variant when asked) at the next position; false
    // when all 32 positions are taken.
    bool add_clip(const char* name, bool with_variant);

    void declare_parameters(BlendContext* context) override;
    void write_parameters(const EvaluationRecord* instance, BlendContext* context, const LuaStackRef* description) override;
    void add_weighted_clips(const ClipLibrary* library, void* ignored, uintptr_t passthrough, void* ignored2,
                            BlendContext* context) override;

    int32_t clip_table[2][kTableSize];
    NameHandle* name;
    IntHashMap<85 * 16> name_map;  // {key, name}, never filled here; its names are released
    const ClipLibrary* library;
    int32_t clip_count = 0;
    uint8_t reserved[20] = {};
};
static_assert(sizeof(SlotBlendNode) == 1752);

class PackedSlotBlendNode : public AnimGraphNode {
public:
    static constexpr uint32_t kTypeId = 0x75041D62u;
    static constexpr int32_t kPositions = 32;
    static constexpr uint32_t kKeys[4] = {hash_name32("key0"), hash_name32("packed0"), hash_name32("packed1"),
                                          hash_name32("packed2")};

    PackedSlotBlendNode(NameHandle* name, const ClipLibrary* library);
    ~PackedSlotBlendNode() override;

    enum class SetResult { kSet, kUnknownClip, kBadPosition, kTooManyClips };
    SetResult set_clip(const char* name, int64_t position);

    void declare_parameters(BlendContext* context) override;
    void write_parameters(const EvaluationRecord* instance, BlendContext* context, const LuaStackRef* description) override;
    void add_weighted_clips(const ClipLibrary* library, void* ignored, uintptr_t passthrough, void* ignored2,
                            BlendContext* context) override;

    int32_t unused0 = 0;
    int32_t slot_clip[kPositions];
    int32_t unused1 = 0;
    NameHandle* name;
    IntHashMap<0> clip_slots;  // {clip id, position}, at most 32 entries, heap storage
    const ClipLibrary* library;
    uint8_t reserved[328] = {};
};
static_assert(sizeof(PackedSlotBlendNode) == 576);

struct SwitchItem {
    AnimGraphNode* item;  // not owned; null for a name the graph does not know
    NameHandle* name;
    uint8_t tag;  // 1: the name does not end with kSwitchSuffix
    uint8_t pad[7];
};
static_assert(sizeof(SwitchItem) == 24);

class VariantSwitchNode : public AnimGraphNode {
public:
    static constexpr uint32_t kTypeId = 0xA0AC0158u;

    VariantSwitchNode(NameHandle* name, AnimGraph* graph);
    ~VariantSwitchNode() override;

    bool add_item(const char* name);
    // The first item whose tag equals the flag, else the first; null without items.
    const SwitchItem* choose(uint8_t flag) const;

    void* gather(void* a, const EvaluationRecord* r1, int32_t n) override;
    void* sample(void* a, const EvaluationRecord* r2, void* b) override;
    void* bind(void* a, void* b, void* c, const char* name, const EvaluationRecord* r1) override;
    int32_t input_count(int32_t n, void* a, const EvaluationRecord* r2) override;
    void* blend(void* out, void* a, float x, void* b, void* c, const EvaluationRecord* r2, void* d) override;
    const char* item_name(void* ignored, const EvaluationRecord* r3) override;

    DynArray<24> items;
    NameHandle* name;
    AnimGraph* graph;
};
static_assert(sizeof(VariantSwitchNode) == 104);

class LabelNode : public AnimGraphNode {
public:
    static constexpr uint32_t kTypeId = 0x2036BF51u;
    explicit LabelNode(NameHandle* n) : AnimGraphNode(kTypeId), name(n) {}
    ~LabelNode() override { name_release(name); }
    NameHandle* name;
};
static_assert(sizeof(LabelNode) == 72);

// A required description field is missing: reported with code 245 and the node's name, then the
// program stops.
[[noreturn]] void fatal_description_error(const char* node_kind, const NameHandle* node_name, const char* field);
// Reads a required Float4 field of the description table (fatal when nil, a script type error for
// a value of another class).
void read_required_float4(const LuaStackRef* description, const char* field, const char* node_kind,
                          const NameHandle* node_name, float out[4]);

struct LuaBoundClass;
extern LuaBoundClass g_slot_blend_node_class;
extern LuaBoundClass g_packed_slot_blend_node_class;
extern LuaBoundClass g_variant_switch_node_class;
extern LuaBoundClass g_label_node_class;
