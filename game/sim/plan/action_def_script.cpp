/*
 * Gives scripts a view of action definitions, their parts, their setup block and the action kinds.
 * A script asks a definition for a part by kind and index; the arguments are checked, the native
 * lookup runs, and the part found is handed to a replaceable push function. Packed position words
 * are decoded at each read and arrive as four-float values. Data members are registered read-only,
 * and reset_parts is the one method here that changes an existing definition.
 */
#include "game/sim/plan/action_def_script.h"

#include <cstring>

#include "game/data/tags/shared_name_sets.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_action_def_class;
LuaBoundClass g_setup_record_class;
LuaBoundClass g_action_def_part_class;
LuaBoundClass g_action_kind_enum;
LuaBoundClass g_bool_value1_class;

namespace {
int push_part_copy(lua_State* L, const ActionDefPart* part) {
    return g_action_def_part_class.descriptor.push(L, &g_action_def_part_class.descriptor, part);
}
}  // namespace

// def_part calls through this variable, so replacing it changes how parts reach scripts. It must
// stay non-null, because the call is made without a test.
ActionDefPartPush g_action_def_part_push = push_part_copy;

namespace {

// ---- SetupRecord: the transform, the list counts and the flag.
void construct_setup(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // SetupRecord::init leaves the list items and reserved bytes alone, so they are zeroed first
    // to keep stray memory out of a script-built record.
    std::memset(object, 0, sizeof(SetupRecord));
    SetupRecord::init(static_cast<SetupRecord*>(object));
}
void setup_members(LuaClassBuilder& b) {
    // point_count reads the first four bytes of the points header, which are its count. Moving
    // count within MeshListHeader would break this member without a compile error here.
    b.add_value_field_readonly<g_float4_value_class>("rotation", offsetof(SetupRecord, rotation))
        .add_value_field_readonly<g_float4_value_class>("translation", offsetof(SetupRecord, translation))
        .add_value_field_readonly<g_float4_value_class>("scale", offsetof(SetupRecord, scale))
        .add_int32_field_readonly("point_count", offsetof(SetupRecord, points))
        .add_bool_field_readonly("flag", offsetof(SetupRecord, flag));
}
const LuaClassSpec kSetupSpec = lua_value_class<SetupRecord>(
    {.name = "SetupRecord",
     .bound = &g_setup_record_class,
     .alignment = 8,
     .construct = construct_setup,
     .members = setup_members,
     .size_method = true});
LUA_REGISTER_CLASS(kSetupSpec);

// ---- ActionDefPart: its kind.
int part_kind(lua_State* L) {
    lua_pushinteger(L, lua_self<ActionDefPart>(L, g_action_def_part_class)->kind());
    return 1;
}
// The null setter leaves kind without a way to assign it; the value is taken from the part's own
// bits.
const LuaProperty kPartProperties[] = {{"kind", part_kind, nullptr}};
const LuaClassSpec kPartSpec = lua_value_class<ActionDefPart>(
    {.name = "ActionDefPart",
     .bound = &g_action_def_part_class,
     .alignment = 8,
     .properties = kPartProperties,
     .size_method = true});
LUA_REGISTER_CLASS(kPartSpec);

// ---- ActionKind.
constexpr auto kActionKindValues = enum_values_from<LuaEnumValue>(kClipKindNames);
// The values are built from the clip kind names, so the order and content of that table decide
// what scripts see as ActionKind.
const auto& kActionKinds = kActionKindValues.items;
const LuaClassSpec kActionKindSpec{.name = "ActionKind",
                                   .bound = &g_action_kind_enum,
                                   .storage = kLuaStorageEnum,
                                   .alignment = 4,
                                   .to_native = value4_to_native,
                                   .enum_values = kActionKinds,
                                   .enum_default = &kActionKinds[0]};
LUA_REGISTER_CLASS(kActionKindSpec);

int32_t kind_arg(lua_State* L, int arg) {
    int32_t v;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        // The last argument, -1, lies outside the valid kinds and would fail the range test below.
        // That test serves both numbers and enumeration values, so what is returned can index the
        // buckets.
        v = lua_enum_number(L, arg, 0, kActionKindCount - 1, -1);
    } else {
        std::memcpy(&v, LuaBinding::to_native(L, &g_action_kind_enum.descriptor, arg, nullptr), 4);
    }
    if (v < 0 || v >= kActionKindCount) luaL_argerror(L, arg, "action kind from 0 to 4 expected");
    return v;
}

// ---- ActionDef.
ActionDef* def_self(lua_State* L) { return lua_self<ActionDef>(L, g_action_def_class); }
void construct_def(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    ActionDef::construct(static_cast<ActionDef*>(object));
}
int def_reset_parts(lua_State* L) {
    ActionDef::reset_parts(def_self(L));
    return 0;
}
int def_part(lua_State* L) {
    ActionDef* def = def_self(L);
    const int32_t kind = kind_arg(L, 2);
    const lua_Integer index = luaL_checkinteger(L, 3);
    // The script index starts at 0. Its range is tested before narrowing because lua_Integer can
    // be wider than 32 bits: 4294967296 would otherwise be cut to 0 and return the first part.
    const ActionDefPart* part =
        index < 0 || index > INT32_MAX ? nullptr : ActionDef::part_at(def, kind, static_cast<int32_t>(index));
    // A negative, oversized or uncounted index gives nil, as does a part whose kind bits differ
    // from its bucket. A bad kind raises an argument error instead, in kind_arg.
    if (!part) {
        lua_pushnil(L);
        return 1;
    }
    return g_action_def_part_push(L, part);
}
// Scripts receive the decoded position, not the packed word. The fourth component is 0.
int push_decoded(lua_State* L, uint32_t word) {
    float v[4];
    decode_anchor_word(word, v);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
int def_anchor(lua_State* L) { return push_decoded(L, def_self(L)->anchor_word); }
int def_reference(lua_State* L) { return push_decoded(L, def_self(L)->reference_word); }
// The key name, nil when the definition has none.
int push_key(lua_State* L, const void* field) {
    // The argument is the address of the key member, which itself holds a pointer, so it is
    // dereferenced once to reach the name.
    const NameHandle* name = *static_cast<NameHandle* const*>(field);
    if (!name) {
        lua_pushnil(L);
    } else {
        // Passing the length keeps the whole name even if it contains a zero byte.
        lua_pushlstring(L, name->c_str(), name->length());
    }
    return 1;
}
void def_members(LuaClassBuilder& b) {
    b.add_member("key", &ActionDef::key, nullptr, push_key)
        .add_value_field_readonly<g_setup_record_class>("setup", offsetof(ActionDef, setup))
        .field_readonly("weight", &ActionDef::weight);
}
const LuaMethod kDefMethods[] = {{"reset_parts", def_reset_parts}, {"part", def_part}};
const LuaProperty kDefProperties[] = {{"anchor", def_anchor, nullptr}, {"reference", def_reference, nullptr}};
// These are the classes the definition depends on: setup is a member, part() pushes a part, and
// its first argument may be an ActionKind value.
LuaBoundClass* const kDefPrerequisites[] = {&g_setup_record_class, &g_action_def_part_class, &g_action_kind_enum};
const LuaClassSpec kDefSpec = lua_value_class<ActionDef>(
    {.name = "ActionDef",
     .bound = &g_action_def_class,
     .alignment = 8,
     .construct = construct_def,
     .methods = kDefMethods,
     .properties = kDefProperties,
     .members = def_members,
     .prerequisites = kDefPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kDefSpec);

// ---- BoolValue1.
void bool_members(LuaClassBuilder& b) { b.add_bool_field_readonly("value", 0); }
// The native object is a single byte, so one zero write initialises it completely to false.
void construct_bool(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<uint8_t*>(object) = 0;
}
// The size, push and conversion functions are given explicitly for a bare uint8_t. They must agree
// on one byte, as must the alignment and the member at offset 0.
const LuaClassSpec kBoolSpec{.name = "BoolValue1",
                             .bound = &g_bool_value1_class,
                             .storage = kLuaStorageValue,
                             .alignment = 1,
                             .size_of = lua_size_of<uint8_t>,
                             .to_native = value1_to_native,
                             .push = lua_value_push<uint8_t>,
                             .construct = construct_bool,
                             .trivial = true,
                             .members = bool_members};
LUA_REGISTER_CLASS(kBoolSpec);

}  // namespace
