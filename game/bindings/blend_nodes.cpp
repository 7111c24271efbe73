// Slot blend, packed slot blend, variant switch and label nodes, with their script classes.
#include "game/bindings/blend_nodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/clip_library.h"
#include "script/binding/fatal_error.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"
#include "script/modules/anim_graph.h"

// Implements the nodes in two stages: scripts create a node and add clips or items to it, then
// evaluation uses what was added. For the slot nodes, write_parameters turns a description table
// into floats in the BlendContext, and add_weighted_clips later reads them back under the same
// keys to choose clips and weights. The switch looks its items up in the graph when they are added
// and afterwards picks one by the record's flag for each forwarded call. Clip ids of -1 stand for
// no clip throughout.
LuaBoundClass g_slot_blend_node_class;
LuaBoundClass g_packed_slot_blend_node_class;
LuaBoundClass g_variant_switch_node_class;
LuaBoundClass g_label_node_class;

int32_t clip_id_of(const ClipLibrary* library, const char* name) {
    return library ? library->resolve(hash_name_lower32(name)) : -1;
}

// Room for the final zero is kept at index 260, so a long name loses part of the suffix or all of
// it. A name of 259 characters gets only the underscore, and one of 260 gets nothing.
void append_variant_suffix(const char* name, char out[261]) {
    size_t n = std::strlen(name);
    if (n > 260) n = 260;
    std::memcpy(out, name, n);
    for (size_t k = 0; k < 2 && n < 260; ++k) out[n++] = kVariantSuffix[k];
    out[n] = 0;
}

int32_t truncate_to_int32(float x) {
    // The lower bound is the next float below -2147483648, so that value itself still converts.
    // The negated test also catches NaN, which fails both comparisons; casting such values
    // directly would be undefined.
    if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

void fatal_description_error(const char* node_kind, const NameHandle* node_name, const char* field) {
    std::fprintf(stderr, "error 245: %s '%s': the description lacks the required field '%s'\n", node_kind,
                 node_name ? node_name->c_str() : "", field);
    fatal_error("blend node: a required field is missing");
}

void read_required_float4(const LuaStackRef* description, const char* field, const char* node_kind,
                          const NameHandle* node_name, float out[4]) {
    lua_State* L = description->state;
    const int t = lua_absindex_compat(L, description->index);
    lua_getfield(L, t, field);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        fatal_description_error(node_kind, node_name, field);
    }
    const void* v = LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr);
    // The value is copied while it is still on the Lua stack, before the pop. All 16 bytes are
    // taken, although the callers here use just the first three floats.
    std::memcpy(out, v, 16);
    lua_pop(L, 1);
}

namespace {

// Names a node type reads from its description table.
constexpr char kBlendField[] = "blend";
constexpr char kSlotsField[] = "slots";
constexpr char kVariantField[] = "variant";

// The weighted clip of one slot, unless the clip is already in the list (its weight stays).
void add_slot_clip(BlendContext* context, const ClipLibrary* library, uintptr_t passthrough, int32_t clip, float weight) {
    // A negative id comes from an empty position or a name the library did not resolve. If two
    // slots lead to the same clip, the earlier slot decides its weight, so the order of the calls
    // matters.
    if (clip < 0 || context->find_clip(clip, library) >= 0) return;
    const int32_t k = BlendContext::add_clip(clip, context, library, passthrough);
    // A negative index from add_clip means there is no entry to give a weight to.
    if (k >= 0) context->clips[k].weight = weight;
}

void release_map_names(IntHashMap<85 * 16>& map) {
    for (int32_t i = 0; i < map.capacity(); ++i)
        if (map.is_live(i)) {
            NameHandle* n;
            // The name handle sits 8 bytes into the 16-byte entry, after the key. The handles must
            // be released before the map gives up the storage they are read from.
            std::memcpy(&n, map.slot(i) + 8, sizeof n);
            name_release(n);
        }
    map.release();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
SlotBlendNode::SlotBlendNode(NameHandle* n, const ClipLibrary* lib) : AnimGraphNode(kTypeId), name(n), library(lib) {
    // Both rows start at -1, so a position that was never filled adds no clip.
    for (auto& table : clip_table)
        for (int32_t& id : table) id = -1;
    name_map.init(-1, 0, 16);
    name_map.reserve(64);
}

SlotBlendNode::~SlotBlendNode() {
    name_release(name);
    release_map_names(name_map);
}

bool SlotBlendNode::add_clip(const char* clip_name, bool with_variant) {
    if (clip_count < 0 || clip_count >= kTableSize) return false;
    // An unresolved name is stored as -1 and still takes up a position, which keeps the numbering
    // of later clips in step with the order of the add calls.
    clip_table[0][clip_count] = clip_id_of(library, clip_name);
    // Without a variant the second row keeps -1 at this position, so the slot adds nothing while
    // the variant is selected; it does not fall back to the first row.
    if (with_variant) {
        char buffer[261];
        append_variant_suffix(clip_name, buffer);
        clip_table[1][clip_count] = clip_id_of(library, buffer);
    }
    ++clip_count;
    return true;
}

void SlotBlendNode::declare_parameters(BlendContext* context) { declare_parameter_keys(context, kKeys); }

void SlotBlendNode::write_parameters(const EvaluationRecord*, BlendContext* context, const LuaStackRef* description) {
    // Without a description the parameters already in the context stay as they are.
    if (!description) return;
    float blend_value[4], slots[4];
    read_required_float4(description, kBlendField, "SlotBlendNode", name, blend_value);
    read_required_float4(description, kSlotsField, "SlotBlendNode", name, slots);
    SortedKeyFloatTable& p = context->parameters;
    // The x, y and z of blend go to keys 0 to 2 and those of slots to keys 3 to 5; neither w is
    // used. Both fields were read first, so a missing one stops the program before anything is
    // set.
    for (int i = 0; i < 3; ++i) {
        p.set(kKeys[i], blend_value[i]);
        p.set(kKeys[3 + i], slots[i]);
    }
    float variant = 0.0f;
    lua_State* L = description->state;
    lua_getfield(L, lua_absindex_compat(L, description->index), kVariantField);
    if (!lua_isnil(L, -1)) {
        // The exact type is tested because Lua would otherwise accept a number and convert it to a
        // string.
        if (lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 1);
            luaL_error(L, "SlotBlendNode '%s': field '%s' must be a string", name->c_str(), kVariantField);
        }
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        NameHandle* interned = StringPool::instance().intern(text, static_cast<uint32_t>(length));
        // The comparison is exact, including case: a missing field or "default" gives 0, while any
        // other string, even "Default", gives 1.
        if (std::strcmp(interned->c_str(), kDefaultVariantName) != 0) variant = 1.0f;
        name_release(interned);
    }
    lua_pop(L, 1);
    p.set(kKeys[6], variant);
}

void SlotBlendNode::add_weighted_clips(const ClipLibrary* lib, void*, uintptr_t passthrough, void*, BlendContext* context) {
    const SortedKeyFloatTable& p = context->parameters;
    // The stored float selects the table row: 0 takes the plain clips, and anything that does not
    // truncate to 0 takes the variants.
    const int32_t v = truncate_to_int32(p.get(kKeys[6])) == 0 ? 0 : 1;
    const float h = p.get(kKeys[0]);
    const float g = p.get(kKeys[1]);
    // The first slot has full weight and the second takes g's share of h + g: h = 1 and g = 3 give
    // 0.75. A zero sum gives 1 instead of a division by zero.
    const float weights[3] = {1.0f, h + g == 0.0f ? 1.0f : g / (h + g), p.get(kKeys[2])};
    for (int i = 0; i < 3; ++i) {
        const int32_t position = truncate_to_int32(p.get(kKeys[3 + i]));
        // Positions count from one here: 0 leaves the slot empty, 1 reads entry 0 and 32 reads
        // entry 31. NaN has become the int32 minimum and is skipped as well.
        if (position <= 0 || position > kTableSize) continue;
        add_slot_clip(context, lib, passthrough, clip_table[v][position - 1], weights[i]);
    }
}

// ---------------------------------------------------------------------------------------------
PackedSlotBlendNode::PackedSlotBlendNode(NameHandle* n, const ClipLibrary* lib) : AnimGraphNode(kTypeId), name(n), library(lib) {
    for (int32_t& id : slot_clip) id = -1;
    clip_slots.init(-1, 0, 8);
    // Room for all the clips is reserved up front, since set_clip relies on the map not growing.
    clip_slots.reserve(kPositions);
}

PackedSlotBlendNode::~PackedSlotBlendNode() {
    name_release(name);
    clip_slots.release();
}

// Entries are not removed when a position gets a different clip, so the limit counts every
// distinct clip ever set. Setting position 0 to 33 different clips fails at the 33rd, though only
// one position is in use.
PackedSlotBlendNode::SetResult PackedSlotBlendNode::set_clip(const char* clip_name, int64_t position) {
    if (position < 0 || position >= kPositions) return SetResult::kBadPosition;
    const int32_t id = clip_id_of(library, clip_name);
    if (id < 0) return SetResult::kUnknownClip;
    // A 33rd distinct clip would overflow the map, which may not grow.
    if (clip_slots.find(id) >= clip_slots.capacity() && clip_slots.count() >= kPositions) return SetResult::kTooManyClips;
    bool found = false;
    const int32_t s = clip_slots.find_or_insert(&id, &found);
    if (s < 0) return SetResult::kTooManyClips;
    const int32_t entry[2] = {id, static_cast<int32_t>(position)};
    // The map remembers the latest position of a clip. A clip set at 3 and then at 9 has 9 in the
    // map, while slot_clip holds its id at both positions.
    std::memcpy(clip_slots.slot(s), entry, sizeof entry);
    slot_clip[position] = id;
    return SetResult::kSet;
}

void PackedSlotBlendNode::declare_parameters(BlendContext* context) { declare_parameter_keys(context, kKeys); }

void PackedSlotBlendNode::write_parameters(const EvaluationRecord*, BlendContext* context, const LuaStackRef* description) {
    if (!description) return;
    float packed[4];
    read_required_float4(description, kBlendField, "PackedSlotBlendNode", name, packed);
    // The values go to keys 1 to 3; key 0 is declared with the others but not written here.
    for (int i = 0; i < 3; ++i) context->parameters.set(kKeys[1 + i], packed[i]);
}

void PackedSlotBlendNode::add_weighted_clips(const ClipLibrary* lib, void*, uintptr_t passthrough, void*, BlendContext* context) {
    int32_t n[3];
    float f[3];
    for (int i = 0; i < 3; ++i) {
        // Each number packs a position in its whole part and half a weight in its fraction: 5.25
        // means position 5 with f = 0.5. Unlike in SlotBlendNode, positions count from zero.
        const float c = context->parameters.get(kKeys[1 + i]);
        const int32_t t = truncate_to_int32(c);
        float floor_c;
        // Truncation goes toward zero, so a negative number with a fraction needs one less: -1.25
        // truncates to -1 but has the floor -2. Whole numbers are their own floor, and values that
        // do not fit int32 skip the conversion back.
        if (t == INT32_MIN || static_cast<float>(t) == c) floor_c = c;
        else floor_c = static_cast<float>(c < 0.0f ? t - 1 : t);
        n[i] = t;
        f[i] = 2.0f * (c - floor_c);
    }
    // The first slot's fraction affects only the second slot's share, as its own weight is fixed
    // at 1. Fractions f of 0.25 and 0.75 give the second slot 0.75.
    const float weights[3] = {1.0f, f[0] + f[1] == 0.0f ? 1.0f : f[1] / (f[0] + f[1]), f[2]};
    for (int j = 0; j < 3; ++j) {
        // A fraction of zero switches the slot off, so 7.0 adds nothing although position 7 may
        // hold a clip. NaN passes the first test but is stopped by its negative n.
        if (!(f[j] != 0.0f) || n[j] < 0 || n[j] >= kPositions) continue;
        add_slot_clip(context, lib, passthrough, slot_clip[n[j]], weights[j]);
    }
}

// ---------------------------------------------------------------------------------------------
VariantSwitchNode::VariantSwitchNode(NameHandle* n, AnimGraph* g) : AnimGraphNode(kTypeId), name(n), graph(g) { items.init(-1); }

VariantSwitchNode::~VariantSwitchNode() {
    name_release(name);
    // Only the names are released; the nodes that the items point to are not owned.
    for (int32_t i = items.count - 1; i >= 0; --i) name_release(items.as<SwitchItem>(i).name);
    items.release();
}

bool VariantSwitchNode::add_item(const char* item_name_text) {
    const size_t length = std::strlen(item_name_text);
    const size_t suffix = sizeof(kSwitchSuffix) - 1;
    // The length test comes first, so the comparison cannot start before the beginning of a short
    // name. "run_alt" gets tag 0 and "run" gets tag 1.
    const bool tagged = length >= suffix && std::memcmp(item_name_text + length - suffix, kSwitchSuffix, suffix) == 0;
    SwitchItem item{};
    // The lookup happens once, at this moment. A name the graph does not know yet is still added,
    // with a null item that stays null even if the graph gains it later.
    item.item = graph ? graph->find_item(hash_name_lower32(item_name_text)) : nullptr;
    item.name = StringPool::instance().intern(item_name_text, static_cast<uint32_t>(length));
    item.tag = tagged ? 0 : 1;
    if (!items.push(item)) {
        // The array did not take the item, so the name reference is still held here and has to be
        // given back.
        name_release(item.name);
        return false;
    }
    return true;
}

const SwitchItem* VariantSwitchNode::choose(uint8_t flag) const {
    if (items.count <= 0) return nullptr;
    // With several items of the same tag, the one added first wins. A flag other than 0 or 1
    // matches none and so takes the first item.
    for (int32_t i = 0; i < items.count; ++i)
        if (items.as<SwitchItem>(i).tag == flag) return &items.as<SwitchItem>(i);
    return &items.as<SwitchItem>(0);
}

namespace {
// Without a record the flag is 1, which selects an item whose name lacks the suffix.
uint8_t flag_of(const EvaluationRecord* r) { return r ? r->variant_flag : 1; }
}  // namespace

// The item is chosen afresh in each forwarded call, so calls that belong together need records
// with the same variant_flag to reach the same node.
void* VariantSwitchNode::gather(void* a, const EvaluationRecord* r1, int32_t n) {
    const SwitchItem* s = choose(flag_of(r1));
    return s && s->item ? s->item->gather(a, r1, n) : nullptr;
}
void* VariantSwitchNode::sample(void* a, const EvaluationRecord* r2, void* b) {
    const SwitchItem* s = choose(flag_of(r2));
    return s && s->item ? s->item->sample(a, r2, b) : nullptr;
}
void* VariantSwitchNode::bind(void* a, void* b, void* c, const char*, const EvaluationRecord* r1) {
    const SwitchItem* s = choose(flag_of(r1));
    // The item receives its own name in place of the one the caller passed.
    return s && s->item ? s->item->bind(a, b, c, s->name->c_str(), r1) : nullptr;
}
int32_t VariantSwitchNode::input_count(int32_t n, void* a, const EvaluationRecord* r2) {
    const SwitchItem* s = choose(flag_of(r2));
    return s && s->item ? s->item->input_count(n, a, r2) : 0;
}
void* VariantSwitchNode::blend(void* out, void* a, float x, void* b, void* c, const EvaluationRecord* r2, void* d) {
    const SwitchItem* s = choose(flag_of(r2));
    // With nothing to forward to, the caller gets its own output pointer back, and not null as
    // from gather, sample and bind.
    return s && s->item ? s->item->blend(out, a, x, b, c, r2, d) : out;
}
const char* VariantSwitchNode::item_name(void*, const EvaluationRecord* r3) {
    const SwitchItem* s = choose(flag_of(r3));
    // Unlike the other calls this needs no resolved node, so it also names items the graph did not
    // know. The text belongs to the item and goes away with this node.
    return s ? s->name->c_str() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Script classes.
namespace {

NameHandle* check_interned(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    // The node built with this handle takes over the reference and releases it in its destructor.
    return StringPool::instance().intern(text, static_cast<uint32_t>(length));
}
const ClipLibrary* check_library(lua_State* L, int arg) {
    return static_cast<const ClipLibrary*>(LuaBinding::to_native(L, &g_clip_library_class.descriptor, arg, nullptr));
}
AnimGraph* check_graph(lua_State* L, int arg) {
    return static_cast<AnimGraph*>(LuaBinding::to_native(L, &g_anim_graph_class.descriptor, arg, nullptr));
}
// The node on top of the stack keeps what it stores a pointer to for as long as it lives: a slot
// node the library (argument 2) its clip names resolve in, a switch the graph (argument 3) its
// items are looked up in.
void keep_library(lua_State* L) { LuaBinding::keep_constructor_argument(L, 2, 1); }
void keep_graph(lua_State* L) { LuaBinding::keep_constructor_argument(L, 3, 2); }

// create(name, library, graph, description): arguments are checked before anything is built.
int slot_create(lua_State* L) {
    // The name is checked here although check_interned checks it again: by then the instance
    // storage exists, and an argument error would leave it without a constructed node.
    luaL_checklstring(L, 1, nullptr);
    const ClipLibrary* library = check_library(L, 2);
    // The graph is only checked for its type; the node does not store it.
    check_graph(L, 3);
    void* storage = default_new_instance(L, &g_slot_blend_node_class.descriptor, sizeof(SlotBlendNode), 0);
    new (storage) SlotBlendNode(check_interned(L, 1), library);
    keep_library(L);
    return 1;
}
int slot_add(lua_State* L) {
    SlotBlendNode* self = lua_self<SlotBlendNode>(L, g_slot_blend_node_class);
    const char* clip = luaL_checkstring(L, 2);
    const bool with_variant = !lua_isnoneornil(L, 3) && lua_toboolean(L, 3);
    if (!self->add_clip(clip, with_variant))
        return luaL_error(L, "SlotBlendNode '%s': its table holds %d clips", self->name->c_str(), SlotBlendNode::kTableSize);
    return 0;
}

int packed_create(lua_State* L) {
    luaL_checklstring(L, 1, nullptr);
    const ClipLibrary* library = check_library(L, 2);
    check_graph(L, 3);
    void* storage = default_new_instance(L, &g_packed_slot_blend_node_class.descriptor, sizeof(PackedSlotBlendNode), 0);
    new (storage) PackedSlotBlendNode(check_interned(L, 1), library);
    keep_library(L);
    return 1;
}
int packed_add(lua_State* L) {
    PackedSlotBlendNode* self = lua_self<PackedSlotBlendNode>(L, g_packed_slot_blend_node_class);
    const char* clip = luaL_checkstring(L, 2);
    const lua_Integer position = luaL_checkinteger(L, 3);
    // The position arrives as a 64-bit integer and is range-checked before it is narrowed, so a
    // huge value is rejected and does not wrap into range.
    switch (self->set_clip(clip, position)) {
        case PackedSlotBlendNode::SetResult::kBadPosition:
            return luaL_argerror(L, 3, "position 0 to 31 expected");
        case PackedSlotBlendNode::SetResult::kTooManyClips:
            return luaL_error(L, "PackedSlotBlendNode '%s': more than %d distinct clips", self->name->c_str(),
                              PackedSlotBlendNode::kPositions);
        // An unknown clip also ends here: the script gets no error, and the position keeps the
        // clip it had.
        default:
            return 0;
    }
}

int switch_create(lua_State* L) {
    luaL_checklstring(L, 1, nullptr);
    check_library(L, 2);
    AnimGraph* graph = check_graph(L, 3);
    void* storage = default_new_instance(L, &g_variant_switch_node_class.descriptor, sizeof(VariantSwitchNode), 0);
    new (storage) VariantSwitchNode(check_interned(L, 1), graph);
    // The graph has to outlive the node, because later add calls search it and the items point to
    // nodes found through it.
    keep_graph(L);
    return 1;
}
int switch_add(lua_State* L) {
    VariantSwitchNode* self = lua_self<VariantSwitchNode>(L, g_variant_switch_node_class);
    if (!self->add_item(luaL_checkstring(L, 2))) return luaL_error(L, "VariantSwitchNode: no room for another item");
    return 0;
}

int label_create(lua_State* L) {
    luaL_checklstring(L, 1, nullptr);
    check_library(L, 2);
    check_graph(L, 3);
    void* storage = default_new_instance(L, &g_label_node_class.descriptor, sizeof(LabelNode), 0);
    // The label stores neither the library nor the graph, so there is nothing to keep alive. They
    // are checked just as in the other create functions, which take the same leading arguments.
    new (storage) LabelNode(check_interned(L, 1));
    return 1;
}

constexpr LuaMethod kSlotMethods[] = {{"create", slot_create}, {"add", slot_add}};
constexpr LuaMethod kPackedMethods[] = {{"create", packed_create}, {"add", packed_add}};
constexpr LuaMethod kSwitchMethods[] = {{"create", switch_create}, {"add", switch_add}};
constexpr LuaMethod kLabelMethods[] = {{"create", label_create}};

// Size and destructor both come from Node, so the create function registered with a class must
// construct that same type. The alignment is at least 8: a Node aligned to 4 gets 8, one aligned
// to 16 keeps 16.
template <typename Node>
constexpr LuaClassSpec node_class(const char* class_name, LuaBoundClass* bound, std::span<const LuaMethod> methods) {
    return LuaClassSpec{.name = class_name,
                        .bound = bound,
                        .base = &g_anim_graph_node_class,
                        .storage = kLuaStorageObject,
                        .alignment = alignof(Node) < 8 ? 8 : static_cast<int32_t>(alignof(Node)),
                        .size_of = lua_size_of<Node>,
                        .destruct = lua_destruct<Node>,
                        .methods = methods};
}

const LuaClassSpec kSlotBlendSpec = node_class<SlotBlendNode>("SlotBlendNode", &g_slot_blend_node_class, kSlotMethods);
const LuaClassSpec kPackedSlotBlendSpec =
    node_class<PackedSlotBlendNode>("PackedSlotBlendNode", &g_packed_slot_blend_node_class, kPackedMethods);
const LuaClassSpec kVariantSwitchSpec =
    node_class<VariantSwitchNode>("VariantSwitchNode", &g_variant_switch_node_class, kSwitchMethods);
const LuaClassSpec kLabelSpec = node_class<LabelNode>("LabelNode", &g_label_node_class, kLabelMethods);
LUA_REGISTER_CLASS(kSlotBlendSpec);
LUA_REGISTER_CLASS(kPackedSlotBlendSpec);
LUA_REGISTER_CLASS(kVariantSwitchSpec);
LUA_REGISTER_CLASS(kLabelSpec);

}  // namespace
