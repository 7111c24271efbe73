// Script classes of the placement sets: the two fixed lists and their rows, the set with its builders
// and queries, the holder that carries a set, and the option and mode-flag records.
#include <cstring>
#include <new>

#include "game/state/placement/packed_selector.h"
#include "game/state/placement/placement_options.h"
#include "game/state/placement/placement_set.h"
#include "game/state/placement/scene_props.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"
#include "script/binding/value_classes.h"

extern LuaBoundClass g_transform2d_class;

LuaBoundClass g_placement_option_mode_class;
LuaBoundClass g_placement_options_class;
LuaBoundClass g_mode_flags_primary_class;
LuaBoundClass g_mode_flags_secondary_class;
LuaBoundClass g_mode_flags_class;
LuaBoundClass g_placed_entity_list_class;
LuaBoundClass g_entity_link_list_class;
LuaBoundClass g_entity_placement_set_class;
LuaBoundClass g_placed_entity_class;
LuaBoundClass g_entity_link_class;
LuaBoundClass g_placement_set_holder_class;

// The values are normalised while the presence marks are copied as they stand. A source with
// has_origin 0 and a leftover origin therefore yields the identity, so stale values cannot travel
// with a copy.
void PlacementOptions::copy(PlacementOptions& d, const PlacementOptions& s) {
    d.time = s.time;
    d.origin_mode = s.origin_mode;
    d.origin = s.has_origin ? s.origin : Transform2D::identity();
    d.weight_range = s.has_weight_range ? s.weight_range : FloatRange{0.0f, 0.0f};
    d.has_origin = s.has_origin;
    d.has_weight_range = s.has_weight_range;
    d.side = s.side;
    d.third_pass = s.third_pass;
}

void tick_max(int64_t* out) { *out = INT64_MAX; }

namespace {

// The holder of one set, with a mode, a counter and two flags.
struct PlacementSetHolder {
    int64_t mode;
    EntityPlacementSet set;
    int32_t counter;
    bool flag_0;
    bool flag_1;
};

// ---- PlacementOptions

int set_origin_member(lua_State* L, int arg, void* field) {
    // The setter receives only the member's address, but must also change has_origin. Stepping
    // back by the member's offset, 12 bytes, gives the record. This holds only while the function
    // is registered for the origin member of a PlacementOptions.
    auto* o = reinterpret_cast<PlacementOptions*>(static_cast<char*>(field) - offsetof(PlacementOptions, origin));
    // Clearing first means that nil leaves the identity behind, the same value that init and copy
    // use for an absent origin.
    o->origin = Transform2D::identity();
    if (lua_isnoneornil(L, arg)) {
        o->has_origin = 0;
        return 0;
    }
    g_transform2d_class.descriptor.to_native(L, &g_transform2d_class.descriptor, arg, &o->origin);
    // Marked present only once the conversion has returned, as a script error in to_native would
    // skip this line.
    o->has_origin = 1;
    return 0;
}
int push_origin_member(lua_State* L, const void* field) {
    const auto* o = reinterpret_cast<const PlacementOptions*>(static_cast<const char*>(field) -
                                                              offsetof(PlacementOptions, origin));
    // Scripts see an absent origin as nil, never as the identity stored in its place.
    if (!o->has_origin) {
        lua_pushnil(L);
        return 1;
    }
    return g_transform2d_class.descriptor.push(L, &g_transform2d_class.descriptor, &o->origin);
}
int set_range_member(lua_State* L, int arg, void* field) {
    // Finds the record as set_origin_member does, here from the range's offset of 32 bytes,
    // because the value and its mark must change together.
    auto* o = reinterpret_cast<PlacementOptions*>(static_cast<char*>(field) - offsetof(PlacementOptions, weight_range));
    if (lua_isnoneornil(L, arg)) {
        o->weight_range = {0.0f, 0.0f};
        o->has_weight_range = 0;
        return 0;
    }
    g_float_range_class.descriptor.to_native(L, &g_float_range_class.descriptor, arg, &o->weight_range);
    o->has_weight_range = 1;
    return 0;
}
int push_range_member(lua_State* L, const void* field) {
    const auto* o = reinterpret_cast<const PlacementOptions*>(static_cast<const char*>(field) -
                                                              offsetof(PlacementOptions, weight_range));
    // A stored range of zero to zero is ambiguous by itself: the mark decides whether scripts get
    // that range or nil.
    if (!o->has_weight_range) {
        lua_pushnil(L);
        return 1;
    }
    return g_float_range_class.descriptor.push(L, &g_float_range_class.descriptor, &o->weight_range);
}
// Follows Lua truth, so only nil and false store false; the number 0 and the empty string store
// true.
int set_truth_member(lua_State* L, int arg, void* field) {
    *static_cast<bool*>(field) = lua_toboolean(L, arg) != 0;
    return 0;
}

// The marks has_origin and has_weight_range are not offered as members. Scripts control them by
// assigning a value or nil to origin and weight_range, which keeps each mark in step with its
// value.
void options_members(LuaClassBuilder& b) {
    b.add_value8_field("time", offsetof(PlacementOptions, time));
    b.add_value_field<g_placement_option_mode_class>("origin_mode", offsetof(PlacementOptions, origin_mode));
    b.add_member("origin", &PlacementOptions::origin, set_origin_member, push_origin_member);
    b.add_member("weight_range", &PlacementOptions::weight_range, set_range_member, push_range_member);
    b.field("side", &PlacementOptions::side);
    b.add_member("third_pass", &PlacementOptions::third_pass, set_truth_member, push_bool_field);
}
void construct_options(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<PlacementOptions*>(object)->init();
}

// ---- ModeFlags

void reset_flags(ModeFlags& f) {
    // The counts serve as "no mode set": the named primary modes run from 0 to 5 and the secondary
    // ones from 0 to 3, so 6 and 4 match none of them, not even None.
    f.primary = kModeFlagsPrimaryCount;
    f.secondary = kModeFlagsSecondaryCount;
    // A reset does not touch latched. It lasts until clear_latched, a direct write, or a copy_from
    // that brings another value.
    f.flag_a = f.flag_b = f.flag_c = false;
}
void construct_flags(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* f = static_cast<ModeFlags*>(object);
    // reset_flags leaves latched alone, so a new record has to clear it separately.
    reset_flags(*f);
    f->latched = false;
}
ModeFlags* flags_self(lua_State* L) { return lua_self<ModeFlags>(L, g_mode_flags_class); }
// Copies the whole record, latched included, unlike set and reset, which leave latched as it was.
int flags_copy_from(lua_State* L) {
    ModeFlags* f = flags_self(L);
    *f = *static_cast<const ModeFlags*>(LuaBinding::to_native(L, &g_mode_flags_class.descriptor, 2, nullptr));
    return 0;
}
int flags_reset(lua_State* L) {
    reset_flags(*flags_self(L));
    return 0;
}
int flags_clear_latched(lua_State* L) {
    flags_self(L)->latched = false;
    return 0;
}
// Takes the primary mode, the secondary mode and then five truth values for flag_a to flag_e, at
// stack positions 4 to 8.
int flags_set(lua_State* L) {
    ModeFlags* f = flags_self(L);
    // The modes are converted into locals first, so a script error in either conversion leaves the
    // record as it was.
    int32_t primary = 0, secondary = 0;
    g_mode_flags_primary_class.descriptor.to_native(L, &g_mode_flags_primary_class.descriptor, 2, &primary);
    g_mode_flags_secondary_class.descriptor.to_native(L, &g_mode_flags_secondary_class.descriptor, 3, &secondary);
    f->primary = primary;
    f->secondary = secondary;
    bool* flags[5] = {&f->flag_a, &f->flag_b, &f->flag_c, &f->flag_d, &f->flag_e};
    // lua_toboolean gives 0 for a missing argument, so trailing flags left out of the call are set
    // to false and do not keep their old values.
    for (int i = 0; i < 5; ++i) *flags[i] = lua_toboolean(L, 4 + i) != 0;
    return 0;
}
// Modes and flags are read-only here, so scripts change them through set, reset and copy_from.
// Only latched can be assigned directly.
void flags_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_mode_flags_primary_class>("primary", offsetof(ModeFlags, primary));
    b.add_value_field_readonly<g_mode_flags_secondary_class>("secondary", offsetof(ModeFlags, secondary));
    b.field_readonly("flag_a", &ModeFlags::flag_a);
    b.field_readonly("flag_b", &ModeFlags::flag_b);
    b.field_readonly("flag_c", &ModeFlags::flag_c);
    b.field_readonly("flag_d", &ModeFlags::flag_d);
    b.field_readonly("flag_e", &ModeFlags::flag_e);
    b.field("latched", &ModeFlags::latched);
}

// ---- Rows

int push_row(lua_State* L, PlacedEntity* row) { return LuaBinding::push_object(L, &g_placed_entity_class.descriptor, row); }

// Pushed as a PackedSelector rather than a number, so that scripts keep all 64 bits and can call
// entity and stamped on the result.
int push_selector_member(lua_State* L, const void* field) {
    return lua_push_packed_selector(L, *static_cast<const uint64_t*>(field));
}
int push_entity_member(lua_State* L, const void* field) {
    const uint8_t e = *static_cast<const uint8_t*>(field);
    // The marker for "no entity" is turned into nil here, so scripts do not have to know its byte
    // value.
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
// The add_member calls pass a null setter and the other members use the read-only forms, so no row
// member is given a way to be assigned. Scripts change rows through the list and set methods.
void row_members(LuaClassBuilder& b) {
    b.add_member("entity", &PlacedEntity::entity, nullptr, push_entity_member);
    b.add_member("name", &PlacedEntity::name, nullptr, push_fixed_text_member<32>);
    b.add_member("selector", &PlacedEntity::selector, nullptr, push_selector_member);
    b.add_member("asset", &PlacedEntity::asset, nullptr, push_fixed_text_member<64>);
    b.add_value_field_readonly<g_marker_blend_class>("footprint", offsetof(PlacedEntity, footprint));
    b.add_value_field_readonly<g_transform2d_class>("placement", offsetof(PlacedEntity, placement));
    b.field_readonly("weight", &PlacedEntity::weight);
    b.add_member("label", &PlacedEntity::label, nullptr, push_fixed_text_member<32>);
    b.field_readonly("value", &PlacedEntity::value);
    b.field_readonly("tag", &PlacedEntity::tag);
    b.field_readonly("selected", &PlacedEntity::selected);
    // What the clip measurement gave the row.
    b.field_readonly("reach", &PlacedEntity::reach);
    b.field_readonly("reach_override", &PlacedEntity::reach_override);
    b.field_readonly("has_reach_override", &PlacedEntity::has_reach_override);
    b.field_readonly("flags", &PlacedEntity::flags);
}
void link_members(LuaClassBuilder& b) {
    b.add_member("name", &EntityLink::name, nullptr, push_fixed_text_member<64>);
    b.add_member("joint", &EntityLink::joint, nullptr, push_fixed_text_member<32>);
    b.field_readonly("entity_slot", &EntityLink::entity_slot);
}

// ---- Lists: one method set for both.

// A 1-based script position that must lie in [1, limit]; else a script argument error.
int32_t position_arg(lua_State* L, int arg, int32_t limit) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    // Compared at full lua_Integer width, before the cast, so a huge position cannot wrap into
    // range. With a limit of 3, positions 1 and 3 become indices 0 and 2, while 0 and 4 raise the
    // error.
    if (i < 1 || i > limit) luaL_argerror(L, arg, "position out of range");
    return static_cast<int32_t>(i - 1);
}

// The script array vocabulary over a list's rows (rows by reference); a full list refuses a row,
// which append and insert answer with false.
template <typename List, typename Row, LuaBoundClass& ListClass, LuaBoundClass& RowClass>
struct ListTraits {
    using View = List;
    using Element = const Row*;
    static constexpr const char* kName = "placement list";
    static constexpr bool kInsertAnswers = true;
    static LuaBoundClass& bound() { return ListClass; }
    static int32_t count(const List& list) { return list.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) { return position_arg(L, arg, last); }
    // Passes the address of the slot, not a copy. What a script holds is thus tied to position i
    // of the list, and later changes to that slot are made to the same memory.
    static void push(lua_State* L, List& list, int32_t i) { LuaBinding::push_object(L, &RowClass.descriptor, &list.rows[i]); }
    static Element take(lua_State* L, int arg) {
        return static_cast<const Row*>(LuaBinding::to_native(L, &RowClass.descriptor, arg, nullptr));
    }
    // Reports whether the row went in. An index equal to the count means the end and is left to
    // append_copy, which answers for itself.
    static bool insert(List& list, int32_t i, Element row) {
        const int32_t before = list.count;
        if (i == before) return list.append_copy(*row);
        list.insert_copy(*row, i);
        // insert_copy's success is read from the count. With 3 rows and index 1, a count of 4
        // afterwards gives true, and a count still at 3 means the row was refused.
        return list.count > before;
    }
    static void set(List& list, int32_t i, Element row) { list.set_at(i, *row); }
    // Only the count changes. The row bytes stay in place, so nothing may read rows at or beyond
    // the count.
    static void clear(List& list) { list.count = 0; }
};

// Joins the shared script array methods with the construct and destruct hooks that a class spec
// needs. Both list classes are instances of this template, so a change here affects entities and
// links alike.
template <typename List, typename Row, LuaBoundClass& ListClass, LuaBoundClass& RowClass>
struct ListMethods : ScriptRecordArray<ListTraits<List, Row, ListClass, RowClass>> {
    static void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
        static_cast<List*>(object)->init();
    }
    static void destruct(LuaClassDescriptor*, void* object) { static_cast<List*>(object)->count = 0; }
};
using EntityListMethods = ListMethods<PlacedEntityList, PlacedEntity, g_placed_entity_list_class, g_placed_entity_class>;
using LinkListMethods = ListMethods<EntityLinkList, EntityLink, g_entity_link_list_class, g_entity_link_class>;

// ---- The set

EntityPlacementSet* set_self(lua_State* L) { return lua_self<EntityPlacementSet>(L, g_entity_placement_set_class); }
// Returns a reference to the object that to_native finds, without copying it, so
// PlacementOptions::copy and its normalising play no part here.
const PlacementOptions& options_arg(lua_State* L, int arg) {
    return *static_cast<const PlacementOptions*>(
        LuaBinding::to_native(L, &g_placement_options_class.descriptor, arg, nullptr));
}

int set_read_entities(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const PlacementOptions& options = options_arg(L, 7);
    // The builder receives stack positions, not values, for everything but the options. Argument 2
    // is the table and 7 the options; adding or moving a script argument means renumbering this
    // call and the checks above it.
    s->read_entities_from_table(L, 2, 3, 4, 6, options, 8);
    return 0;
}
int set_read_links(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    // The builder is handed a stack index, so the table type is settled here, before the options
    // are converted and the set is touched.
    luaL_checktype(L, 2, LUA_TTABLE);
    const PlacementOptions& options = options_arg(L, 4);
    // As in set_read_entities, the plain numbers are stack positions. The options come fourth
    // here, not seventh.
    s->read_links_from_table(L, 2, 3, options, 5);
    return 0;
}
int set_stamp_selector(lua_State* L) {
    // The argument may be anything lua_check_packed_selector accepts: a selector, an Int64Value, a
    // number or text.
    set_self(L)->stamp_selectors(lua_check_packed_selector(L, 2));
    return 0;
}
int set_has_entity(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    lua_pushboolean(L, s->has_entity(read_entity_index(L, 2)));
    return 1;
}
int push_float2(lua_State* L, float x, float y) {
    const Float2ValueA v{x, y};
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
int set_bounds(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    // The props are optional: nil or a missing argument becomes a null list, while any other value
    // must convert to a prop list.
    const ScenePropList* props = lua_isnoneornil(L, 3) ? nullptr
        : static_cast<const ScenePropList*>(LuaBinding::to_native(L, &g_scene_prop_list_class.descriptor, 3, nullptr));
    check_model_binding_table(L, 2, "EntityPlacementSet:bounds's models");
    float b[4];
    // Lua stack positions start at 1, so 0 can stand for "no models table" when argument 2 is
    // absent or nil.
    placement_bounds(*s, L, lua_isnoneornil(L, 2) ? 0 : 2, props, b);
    // The four floats go back as two vectors, b[0] and b[1] in the first, b[2] and b[3] in the
    // second. The return values of push_float2 are ignored because the function reports both
    // results itself.
    push_float2(L, b[0], b[1]);
    push_float2(L, b[2], b[3]);
    return 2;
}
// One step of a Lua for loop, whose control value is the 0-based index of the next row. With two
// rows, 0 gives 1 and row 0, 1 gives 2 and row 1, and 2 gives nil, which ends the loop.
int set_step(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The count is read again at each step, so a loop whose body shortens the list stops at the
    // new end.
    if (i < 0 || i >= s->entities.count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_row(L, &s->entities.rows[i]);
    return 2;
}
int set_each_entity(lua_State* L) {
    // Called only for its check: a wrong receiver raises an error at each_entity itself, before
    // any iteration starts.
    set_self(L);
    return lua_index_iteration(L, set_step);
}
int set_first_entity(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    // An empty set returns no result, which a script reads as nil; the rows array may still hold
    // old data in slot 0.
    if (s->entities.count == 0) return 0;
    return push_row(L, &s->entities.rows[0]);
}
int set_translate(lua_State* L) {
    EntityPlacementSet* s = set_self(L);
    const auto* d = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 2, nullptr));
    s->translate(d->x, d->y);
    return 0;
}
// The list is pushed by its address inside the set, so appending through set.entities changes the
// set itself. push_links_member does the same for links.
int push_entities_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_placed_entity_list_class.descriptor, field);
}
int push_links_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_entity_link_list_class.descriptor, field);
}
// Neither list has a setter, so a script cannot replace a list as a whole, only edit it through
// its own methods.
void set_members(LuaClassBuilder& b) {
    b.add_member("entities", &EntityPlacementSet::entities, nullptr, push_entities_member);
    b.add_member("links", &EntityPlacementSet::links, nullptr, push_links_member);
    b.add_value_field_readonly<g_transform2d_class>("origin", offsetof(EntityPlacementSet, origin));
}
void construct_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<EntityPlacementSet*>(object)->init();
}
void destruct_set(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<EntityPlacementSet*>(object);
    // The set embeds both lists, so their own destruct hooks are not what empties them; the two
    // counts are cleared here instead.
    s->entities.count = 0;
    s->links.count = 0;
}

// ---- The holder

void construct_holder(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* h = static_cast<PlacementSetHolder*>(object);
    h->mode = 0;
    // The embedded set needs its own init: the holder's memory is filled in member by member, and
    // construct_set does not run for it.
    h->set.init();
    h->counter = 0;
}
// Adapts the constructor to the init_default signature. It passes null for the Lua state and the
// descriptor, so construct_holder must keep ignoring those parameters.
void init_holder(uintptr_t, void* object) { construct_holder(nullptr, nullptr, object, 0, 0); }
void destruct_holder(LuaClassDescriptor*, void* object) {
    // Reuses the set's destructor with a null descriptor, which works because destruct_set leaves
    // that parameter unused.
    destruct_set(nullptr, &static_cast<PlacementSetHolder*>(object)->set);
}
int push_set_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_entity_placement_set_class.descriptor, field);
}
// Writes the source's contents into the embedded set through EntityPlacementSet::assign. The
// holder does not take a reference to the source, and the address that push_set_member hands out
// remains that of the holder's set.
int assign_set_member(lua_State* L, int arg, void* field) {
    const auto* source = static_cast<const EntityPlacementSet*>(
        LuaBinding::to_native(L, &g_entity_placement_set_class.descriptor, arg, nullptr));
    EntityPlacementSet::assign(*static_cast<EntityPlacementSet*>(field), *source);
    return 0;
}
// Resets the mode, the counter and both flags but leaves the set and its rows as they are.
int holder_reset(lua_State* L) {
    auto* h = lua_self<PlacementSetHolder>(L, g_placement_set_holder_class);
    h->mode = 0;
    h->counter = 0;
    h->flag_0 = h->flag_1 = false;
    return 0;
}
void holder_members(LuaClassBuilder& b) {
    b.add_int32_field("mode", offsetof(PlacementSetHolder, mode));
    b.add_member("set", &PlacementSetHolder::set, assign_set_member, push_set_member);
    b.add_member("counter", &PlacementSetHolder::counter, set_word32_field, push_uint32_field);
    b.field("flag_0", &PlacementSetHolder::flag_0);
    b.field("flag_1", &PlacementSetHolder::flag_1);
}

// ---- Registrations

const LuaEnumValue kOptionModes[] = {{"FirstEntity", 0}, {"FaceCentre", 1}, {"Average", 2}, {"Identity", 3}, {"Given", 4}};
// Tied to kModeFlagsPrimaryCount: reset stores 6 to mean no mode, so a new mode numbered 6 would
// be indistinguishable from a reset record unless the count grows too.
const LuaEnumValue kPrimaryModes[] = {{"None", 0}, {"Walk", 1}, {"Run", 2}, {"Stand", 3}, {"Turn", 4}, {"Hold", 5}};
// The same tie holds here with kModeFlagsSecondaryCount, whose value 4 must stay outside the named
// modes.
const LuaEnumValue kSecondaryModes[] = {{"None", 0}, {"Low", 1}, {"Mid", 2}, {"High", 3}};

const LuaClassSpec kOptionModeSpec{.name = "PlacementOptionMode", .bound = &g_placement_option_mode_class,
                                   .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kOptionModes,
                                   .enum_default = &kOptionModes[0]};
const LuaClassSpec kPrimarySpec{.name = "ModeFlagsPrimary", .bound = &g_mode_flags_primary_class,
                                .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kPrimaryModes,
                                .enum_default = &kPrimaryModes[0]};
const LuaClassSpec kSecondarySpec{.name = "ModeFlagsSecondary", .bound = &g_mode_flags_secondary_class,
                                  .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kSecondaryModes,
                                  .enum_default = &kSecondaryModes[0]};

// Lists the classes that the members rely on: the enum for origin_mode, the transform and range
// whose descriptors the setters and pushers call, and Int64Value beside the 8-byte time.
LuaBoundClass* const kOptionsPrerequisites[] = {&g_placement_option_mode_class, &g_transform2d_class,
                                                &g_float_range_class, &g_int64_value_class};
const LuaClassSpec kOptionsSpec = lua_value_class<PlacementOptions>(
    {.name = "PlacementOptions",
     .bound = &g_placement_options_class,
     .alignment = 8,
     .construct = construct_options,
     .members = options_members,
     .prerequisites = kOptionsPrerequisites});

const LuaMethod kFlagsMethods[] = {{"copy_from", lua_writes<flags_copy_from>}, {"reset", lua_writes<flags_reset>},
                                   {"clear_latched", lua_writes<flags_clear_latched>}, {"set", lua_writes<flags_set>}};
LuaBoundClass* const kFlagsPrerequisites[] = {&g_mode_flags_primary_class, &g_mode_flags_secondary_class};
const LuaClassSpec kFlagsSpec = lua_value_class<ModeFlags>(
    {.name = "ModeFlags",
     .bound = &g_mode_flags_class,
     .alignment = 4,
     .construct = construct_flags,
     .methods = kFlagsMethods,
     .members = flags_members,
     .prerequisites = kFlagsPrerequisites,
     .size_method = true});

// The method and property tables come from the shared template, so this list and the link list
// offer scripts the same operations and differ only in their row type.
const LuaClassSpec kEntityListSpec{.name = "PlacedEntityList",
                                   .bound = &g_placed_entity_list_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<PlacedEntityList>,
                                   .construct = EntityListMethods::construct,
                                   .destruct = EntityListMethods::destruct,
                                   .methods = EntityListMethods::kMethods,
                                   .properties = EntityListMethods::kProperties};
const LuaClassSpec kLinkListSpec{.name = "EntityLinkList",
                                 .bound = &g_entity_link_list_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<EntityLinkList>,
                                 .construct = LinkListMethods::construct,
                                 .destruct = LinkListMethods::destruct,
                                 .methods = LinkListMethods::kMethods,
                                 .properties = LinkListMethods::kProperties};

const LuaMethod kSetMethods[] = {{"read_entities", set_read_entities}, {"read_links", set_read_links},
                                 {"stamp_selector", set_stamp_selector}, {"has_entity", set_has_entity},
                                 {"bounds", set_bounds},               {"each_entity", set_each_entity},
                                 {"first_entity", set_first_entity},   {"translate", set_translate}};
LuaBoundClass* const kSetPrerequisites[] = {&g_placed_entity_list_class, &g_entity_link_list_class,
                                            &g_placement_options_class, &g_float2_value_class};
const LuaClassSpec kSetSpec{.name = "EntityPlacementSet",
                            .bound = &g_entity_placement_set_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<EntityPlacementSet>,
                            .construct = construct_set,
                            .destruct = destruct_set,
                            .methods = kSetMethods,
                            .members = set_members,
                            .prerequisites = kSetPrerequisites};

LuaBoundClass* const kRowPrerequisites[] = {&g_transform2d_class, &g_int64_value_class};
// Has no size, constructor or destructor, unlike the lists: a PlacedEntity is pushed as a
// reference to a row that a list already stores. The EntityLink spec below follows the same
// pattern.
const LuaClassSpec kRowSpec{.name = "PlacedEntity",
                            .bound = &g_placed_entity_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .members = row_members,
                            .prerequisites = kRowPrerequisites};
const LuaClassSpec kLinkSpec{.name = "EntityLink",
                             .bound = &g_entity_link_class,
                             .storage = kLuaStorageObject,
                             .alignment = 4,
                             .members = link_members};

const LuaMethod kHolderMethods[] = {{"reset", holder_reset}};
LuaBoundClass* const kHolderPrerequisites[] = {&g_entity_placement_set_class};
// Gives both construct and init_default, and they lead to the same code, so a holder starts with
// mode 0, counter 0 and an initialised set whichever hook is used.
const LuaClassSpec kHolderSpec{.name = "PlacementSetHolder",
                               .bound = &g_placement_set_holder_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<PlacementSetHolder>,
                               .construct = construct_holder,
                               .destruct = destruct_holder,
                               .init_default = init_holder,
                               .methods = kHolderMethods,
                               .members = holder_members,
                               .prerequisites = kHolderPrerequisites,
                               .size_method = true};

// The specs here that others name as prerequisites come first: the enums before the options and
// flags, the lists and options before the set, and the set before its holder.
LUA_REGISTER_CLASS(kOptionModeSpec);
LUA_REGISTER_CLASS(kPrimarySpec);
LUA_REGISTER_CLASS(kSecondarySpec);
LUA_REGISTER_CLASS(kOptionsSpec);
LUA_REGISTER_CLASS(kFlagsSpec);
LUA_REGISTER_CLASS(kEntityListSpec);
LUA_REGISTER_CLASS(kLinkListSpec);
LUA_REGISTER_CLASS(kRowSpec);
LUA_REGISTER_CLASS(kLinkSpec);
LUA_REGISTER_CLASS(kSetSpec);
LUA_REGISTER_CLASS(kHolderSpec);

}  // namespace
