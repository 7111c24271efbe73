#pragma once
// The setup graph: the editable description of one set-up scene. A graph holds groups (twenty
// interactive-object descriptions, a layout rectangle and three transforms each), placed items,
// seven graphic references and a block of options, parameters and switches. Every node is an
// engine-heap object owned by exactly one graph.
//
// Big-endian form (every number big-endian, records back to back):
//   0  version (written 5)   1-5  option_d, option_c, option_e, option_a, option_b
//   6  group count G, then G group records of 5,160 bytes
//      item count I, then I item records of 46 bytes
//      int_params (4 x 32-bit), float_params (4 x float), the four layer ids, the three named
//      ids (from version 1), selection_a and selection_b (from version 3)
// Size: 10 + 5,160 G + 4 + 46 I + 62.
#include <cstdint>

#include "game/bindings/setup_item.h"
#include "scene/records/interactive_desc.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"
#include "script/binding/transforms.h"
#include "vector/graphic_ref.h"

struct PointerArray;

// What a group made from a group template of the interactive objects' asset context takes from
// the template: its name (null: empty), its two kinds as the choices and its description records.
struct SetupGroupTemplate {
    const NameHandle* name;
    uint8_t choice_a;
    uint8_t choice_b;
    const PointerArray* descs;  // InteractiveObjectDesc*, null entries skipped
};

struct SetupGroup {
    static constexpr int32_t kDescriptionCount = 20;
    static constexpr uint32_t kEncodedSize = 5160;
    static constexpr int32_t kNameBytes = 128;
    static constexpr int32_t kStoredNameBytes = 127;
    static constexpr int32_t kChoiceACount = 5;
    static constexpr int32_t kChoiceBCount = 9;
    static constexpr int32_t kLevelCount = 5;

    uint8_t kind;
    uint8_t flag;
    int32_t index;
    char name[kNameBytes];
    InteractiveLayout* layout;  // owned
    uint8_t choice_a;
    uint8_t choice_b;
    int32_t level_a;
    int32_t level_b;
    QuatTransform transforms[3];
    InteractiveObjectDesc* descriptions[kDescriptionCount];  // owned; null only in template groups
    uint8_t complete;

    // Twenty default descriptions with slot indices 0 to 19 and a default layout.
    SetupGroup();
    struct Bare {};
    // The defaults with no layout and twenty empty slots (the copies fill them).
    explicit SetupGroup(Bare);
    ~SetupGroup() { destroy(); }
    SetupGroup(const SetupGroup&) = delete;
    SetupGroup& operator=(const SetupGroup&) = delete;

    // A group from a group template of the asset context: its name, its two kinds as the
    // choices, copies of its descriptions at the slots their slot indices name (indices outside
    // 0 to 19 are ignored), index -1 and a default layout.
    static SetupGroup* from_interactive(const SetupGroupTemplate& t);

    // Frees the layout and every description, leaving the slots empty.
    void destroy();
    // Deep copy of everything but `flag`. Empty source slots copy as default descriptions.
    void assign(const SetupGroup& src);
    // Into the layout's transform and the first transform.
    void set_transform(const QuatTransform& t);
    InteractiveObjectDesc* description(int32_t i) const { return descriptions[i]; }
    const float* position() const { return transforms[0].translation; }
    const float* rotation() const { return transforms[0].rotation; }
    // Writes at most 127 characters, zero-filled.
    void set_name(const char* text, size_t length);

    uint32_t encode_be(uint8_t* buffer, uint32_t at) const;
    uint32_t decode_be(const RecordBlob& blob, uint32_t at);
};

// The archive a graph moves through: a direction, a size it reports before reading, a 32-bit
// value transfer and a byte transfer.
class GraphArchive {
public:
    virtual ~GraphArchive() = default;
    virtual bool is_writing() const = 0;
    virtual uint32_t reported_size() = 0;
    virtual void transfer_u32(uint32_t& value) = 0;
    virtual void transfer_bytes(uint8_t* bytes, uint32_t n) = 0;
};

class SetupGraph {
public:
    static constexpr uint8_t kVersion = 5;
    static constexpr int32_t kLayerRefCount = 4;
    static constexpr int32_t kGraphicRefCount = 7;
    static constexpr uint32_t kFixedEncodedSize = 10 + 4 + 62;
    // Style values scripts see (stored 0 to 4; anything else shows as 5).
    static constexpr uint8_t kStyleShown[5] = {2, 0, 3, 1, 4};
    static constexpr uint8_t kStyleOther = 5;
    // option_a value that records before version 4 reset together with option_b.
    static constexpr uint8_t kRetiredOptionA = 33;

    uint8_t tag;
    uint8_t marked;
    uint8_t aux;
    uint8_t style;
    uint8_t option_a;
    uint8_t option_b;
    uint8_t option_c;
    uint8_t option_d;
    uint8_t option_e;
    uint8_t extra;
    uint64_t preset[4];
    DynArray8 items;   // SetupItem*, owned
    DynArray8 groups;  // SetupGroup*, owned
    int32_t int_params[4];
    float float_params[4];
    uint8_t switches[4];
    uint8_t selection_a;
    uint8_t selection_b;
    GraphicRef layer_refs[kLayerRefCount];
    GraphicRef graphic_a;
    GraphicRef graphic_b;
    GraphicRef graphic_c;

    SetupGraph();
    SetupGraph(const SetupGraph& src);

    // Entry n (0 to 3) of the parameter blocks and switch bytes; 0 for other n, and a set with
    // another n stores nothing. set_flag_byte returns n.
    int32_t get_int_param(int32_t n) const { return n >= 0 && n < 4 ? int_params[n] : 0; }
    float get_float_param(int32_t n) const { return n >= 0 && n < 4 ? float_params[n] : 0.0f; }
    int32_t get_flag_byte(int32_t n) const { return n >= 0 && n < 4 ? switches[n] : 0; }
    int32_t set_flag_byte(int32_t n, uint8_t v) {
        if (n >= 0 && n < 4) switches[n] = v;
        return n;
    }
    SetupGraph& operator=(const SetupGraph&) = delete;
    ~SetupGraph();

    // Frees every group and item (last first); the list storage stays.
    void clear_nodes();
    // Deep copy; keeps `tag`, `extra` and `preset`. Assigning a graph to itself changes nothing.
    void assign(const SetupGraph& src);
    // Copies what the big-endian form carries: the five options, groups, items, parameters,
    // the seven graphic ids and the two selections.
    void copy_nodes_from(const SetupGraph& src);

    // Groups. add_group takes the group only into an empty graph (false otherwise: the caller
    // still owns it); the graph owns what it takes.
    bool add_group(SetupGroup* group);
    // Hands the group back to the caller (not freed); false when the graph does not hold it.
    bool remove_group(SetupGroup* group);
    int32_t group_count() const { return groups.count; }
    SetupGroup* group_at(int32_t i) const { return groups.as<SetupGroup*>(i); }
    void set_group_transform(int32_t i, const QuatTransform& t) { group_at(i)->set_transform(t); }
    int32_t nearest_group(const float point[2], const float* limit) const;
    bool all_groups_complete() const;
    bool holds_group(const SetupGroup* group) const;

    // Items.
    bool add_item(SetupItem* item);
    // The item handed back to the caller, or null when the graph does not hold it.
    SetupItem* remove_item(SetupItem* item);
    int32_t item_count() const { return items.count; }
    SetupItem* item_at(int32_t i) const { return items.as<SetupItem*>(i); }
    void set_item_transform(int32_t i, const QuatTransform& t);
    int32_t count_items_of_kind(uint8_t kind) const;
    int32_t nearest_item(const float point[2], const float* limit) const;
    // Appends, in list order, the indices of the items strictly nearer than `bound` (squared).
    void items_within(const float point[2], float bound, DynArray4& out) const;
    bool holds_item(const SetupItem* item) const;

    // Graphic references 0 to 6: the four layer references, then graphic_a, graphic_b, graphic_c.
    GraphicRef& graphic_ref(int32_t i) { return (&layer_refs[0])[i]; }
    const GraphicRef& graphic_ref(int32_t i) const { return (&layer_refs[0])[i]; }
    uint32_t layer_ref_id(int32_t i) const { return layer_refs[i].id; }
    void set_layer_ref_id(int32_t i, uint32_t id) { layer_refs[i].id = id; }

    // Sets `marked`; the buffer is not read. Always false.
    bool mark(const void* buffer);
    // The style as scripts see it.
    uint8_t shown_style() const { return style < 5 ? kStyleShown[style] : kStyleOther; }

    uint32_t encoded_size() const;
    // Writes the record at `at` into a buffer of at least at + encoded_size() bytes.
    uint32_t encode_be(uint8_t* buffer, uint32_t at) const;
    // Appends the groups and items read to those held; returns the position reached.
    uint32_t decode_be(const RecordBlob& blob, uint32_t at);

    // Moves the graph through an archive: the 32-bit length, then the encoded bytes.
    bool transfer(GraphArchive& archive);
    // A new reference to the graph's interned type name.
    static NameHandle* type_name();

private:
    void release_lists();
};
static_assert(offsetof(SetupGraph, graphic_a) == offsetof(SetupGraph, layer_refs) + 4 * sizeof(GraphicRef) &&
                  offsetof(SetupGraph, graphic_b) == offsetof(SetupGraph, graphic_a) + sizeof(GraphicRef) &&
                  offsetof(SetupGraph, graphic_c) == offsetof(SetupGraph, graphic_b) + sizeof(GraphicRef),
              "graphic references are addressed by one index");

// Owns one embedded graph; scripts create it to own a graph.
class SetupGraphHolder {
public:
    SetupGraphHolder() = default;
    virtual ~SetupGraphHolder() = default;
    SetupGraph graph;
};
