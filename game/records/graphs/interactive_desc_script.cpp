// The description record's script class (InteractiveObjectDesc): its field members and functions
// and its seven field enumerations, whose value names are the texts of the record's name tables.
// Indices and enumeration values outside their tables raise script errors.
#include "game/records/graphs/interactive_desc_script.h"

#include <array>
#include <cstring>

#include "game/records/graphs/setup_script_values.h"
#include "scene/records/interactive_desc.h"
#include "scene/records/part_keys.h"
#include "script/binding/byte3_value.h"
#include "script/binding/value_classes.h"

// Binds the description record and its seven field enumerations to Lua. Function templates take a
// field, accessor or colour set as a template argument, so that one body serves several entries of
// the function table. The record class joins that table and the shared member list with word
// access and the slot index. A field can thus be reached as a member, through a function or as a
// numbered word, and a write by one way shows in the others. The functions check their arguments
// before they write, so a script error raised there leaves the record unchanged. The compose
// functions and part_name take enumeration values and no record.
LuaBoundClass g_desc_mode_enum;
LuaBoundClass g_desc_kind_enum;
LuaBoundClass g_desc_variant_enum;
LuaBoundClass g_desc_extra_enum;
LuaBoundClass g_desc_attachment_enum;
LuaBoundClass g_desc_fitting_enum;
LuaBoundClass g_desc_finish_enum;
LuaBoundClass g_interactive_desc_class;

namespace {

InteractiveObjectDesc* self(lua_State* L) { return lua_self<InteractiveObjectDesc>(L, g_interactive_desc_class); }

// Takes a plain number or an object of the enumeration. count is the number of values, so a count
// of 3 admits 0 to 2. The type test is exact: a string such as "2" is not treated as a number and
// goes to the object conversion.
int32_t enum_value(lua_State* L, int arg, LuaBoundClass& e, int32_t count, const char* what) {
    int32_t v = 0;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = lua_check_enum_number(L, arg, 0, count - 1, what);
    } else {
        // Enumeration objects store their value in 4 bytes, and memcpy reads them without assuming
        // the type behind the pointer.
        std::memcpy(&v, LuaBinding::to_native(L, &e.descriptor, arg, nullptr), 4);
    }
    // Needed for the object branch, whose stored value has not been compared with count yet: an
    // object holding 3 is refused when count is 3. luaL_argerror does not return, so the return
    // below is reached with a value in range.
    if (v < 0 || v >= count) luaL_argerror(L, arg, what);
    return v;
}

// Takes over the caller's handle. The text is copied into a Lua string before the release, and the
// caller must not use the handle afterwards.
int push_name(lua_State* L, NameHandle* name) {
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}

// First is the enumeration accepted as argument 1 and Count its number of values; argument 2 is a
// variant in every instance. With the count of 6 used for compose_name, kinds 0 to 5 pass and 6
// raises an error before Compose runs.
template <NameHandle* (*Compose)(int32_t, int32_t), LuaBoundClass& First, int32_t Count>
int compose(lua_State* L) {
    const int32_t a = enum_value(L, 1, First, Count, "a description enumeration value expected");
    const int32_t v = enum_value(L, 2, g_desc_variant_enum, 3, "description variant from 0 to 2 expected");
    return push_name(L, Compose(a, v));
}
// Unlike the compose functions it takes a single value, a finish, and no variant.
int part_name(lua_State* L) {
    return push_name(L, interactive_part_name(enum_value(L, 1, g_desc_finish_enum, 4, "description finish from 0 to 3 expected")));
}

// Part and colour indices are counted from 1 by scripts.
int32_t part_index(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The range is tested on the full Lua integer, before narrowing. A value such as 4294967297 is
    // therefore refused and cannot wrap round to 1.
    if (i < 1 || i > 3) luaL_argerror(L, 2, "part index from 1 to 3 expected");
    // Scripts' 1 to 3 become the record's 0 to 2.
    return static_cast<int32_t>(i - 1);
}
// Get is one of the record's accessor methods; it receives the index already checked and counted
// from 0.
template <int32_t (InteractiveObjectDesc::*Get)(int32_t) const>
int get_part(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    lua_pushinteger(L, (d->*Get)(part_index(L)));
    return 1;
}
// Just the index is range-checked here; the value passes to the record's method as any 32-bit
// integer.
template <void (InteractiveObjectDesc::*Set)(int32_t, int32_t)>
int set_part(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const int32_t i = part_index(L);
    (d->*Set)(i, lua_check_int32(L, 3));
    return 0;
}
int32_t set_index(lua_State* L) {
    const lua_Integer s = luaL_checkinteger(L, 2);
    // The bound comes from kSetCount but the message spells out 4, so the two have to be changed
    // together.
    if (s < 1 || s > InteractiveObjectDesc::kSetCount) luaL_argerror(L, 2, "colour set from 1 to 4 expected");
    return static_cast<int32_t>(s - 1);
}
// colour(set, i): colour i of the set (the set's start colour for i outside 1 to 3).
int get_colour(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    const int32_t set = set_index(L);
    // Unlike the set, the colour position is passed on still counted from 1, because the record's
    // colour function gives positions outside 1 to 3 a meaning of their own. A script's colour(2,
    // 3) thus becomes a call with set 1 and position 3.
    const int32_t i = lua_check_position(L, 3);
    Byte3 value;
    // The three bytes are copied into a local value, so the script receives a colour of its own
    // and changing it does not touch the record. Scripts write a colour back with set_colour.
    std::memcpy(value.v, d->colour(set, i), 3);
    return g_byte3_class.descriptor.push(L, &g_byte3_class.descriptor, &value);
}
int set_colour(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const int32_t set = set_index(L);
    const int32_t i = lua_check_position(L, 3);
    Byte3 value{{0, 0, 0}};
    // The conversion goes into a local first, so the record is written once argument 4 has been
    // accepted.
    g_byte3_class.descriptor.to_native(L, &g_byte3_class.descriptor, 4, &value);
    d->set_colour(set, i, value.v[0], value.v[1], value.v[2]);
    return 0;
}
// The record's function fills a local array of four floats, and the script gets these as a value,
// not as a view of the record.
int get_position(lua_State* L) {
    float v[4];
    InteractiveObjectDesc::get_position(*self(L), v);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
int get_rotation(lua_State* L) {
    float v[4];
    InteractiveObjectDesc::get_rotation(*self(L), v);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}

// The second spellings of the fields (option_a .. option_e, index_a/b, list_a/b, block_a/b,
// slot sets 1 to 4) reach the same fields as the record's own names. Their list positions count
// from 0 and are checked; slot positions count from 1, a position outside 1 to 3 reads the set's
// start colour and writes nothing.
template <int32_t InteractiveObjectDesc::*Field>
int get_int(lua_State* L) {
    // Field is a pointer to a data member fixed at compile time, so the table can publish a plain
    // integer field without a function of its own.
    lua_pushinteger(L, self(L)->*Field);
    return 1;
}
// Stores straight into the field. The entry set_index_a therefore writes key_number_a directly,
// while set_key_number_a goes through the record's own method; the same holds for set_index_b and
// set_link_index.
template <int32_t InteractiveObjectDesc::*Field>
int set_int(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    d->*Field = lua_check_int32(L, 2);
    return 0;
}
int32_t list_position(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Positions are used as they come, with no shift: 0 is the first element and 2 the last. The
    // part functions above count from 1, so an index cannot be carried from one family to the
    // other.
    if (i < 0 || i > 2) luaL_argerror(L, 2, "list position from 0 to 2 expected");
    return static_cast<int32_t>(i);
}
// Field points to a whole array member of three integers, which the checked position then indexes.
template <int32_t (InteractiveObjectDesc::*Field)[3]>
int get_list(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    lua_pushinteger(L, (d->*Field)[list_position(L)]);
    return 1;
}
template <int32_t (InteractiveObjectDesc::*Field)[3]>
int set_list(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const int32_t i = list_position(L);
    (d->*Field)[i] = lua_check_int32(L, 3);
    return 0;
}
// Returns the same four numbers as rotation but as the second float4 class; get_block_a has no
// such twin and is the position function itself.
int get_block_b(lua_State* L) {
    float v[4];
    InteractiveObjectDesc::get_rotation(*self(L), v);
    return g_float4_value_b_class.descriptor.push(L, &g_float4_value_b_class.descriptor, v);
}
// The set is part of the function's type and counts from 0, so the entry get_slot_1 is the
// instance for set 0. With no set argument to read, the position moves up to argument 2.
template <int32_t Set>
int get_slot(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    const int32_t i = lua_check_position(L, 2);
    Byte3 value;
    std::memcpy(value.v, d->colour(Set, i), 3);
    return g_byte3_class.descriptor.push(L, &g_byte3_class.descriptor, &value);
}
template <int32_t Set>
int set_slot(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const int32_t i = lua_check_position(L, 2);
    Byte3 value{{0, 0, 0}};
    // The colour is argument 3 here, one lower than in set_colour, because the set is not passed.
    g_byte3_class.descriptor.to_native(L, &g_byte3_class.descriptor, 3, &value);
    d->set_colour(Set, i, value.v[0], value.v[1], value.v[2]);
    return 0;
}

// The value lists call the macro with the value first, while a table entry takes the text first,
// so the macro swaps them.
#define DESC_ENUM_VALUE(value, text) {text, value},
const LuaEnumValue kMode[] = {INTERACTIVE_DESC_MODE_VALUES(DESC_ENUM_VALUE)};
const LuaEnumValue kKind[] = {INTERACTIVE_DESC_KIND_VALUES(DESC_ENUM_VALUE)};
const LuaEnumValue kVariant[] = {INTERACTIVE_DESC_VARIANT_VALUES(DESC_ENUM_VALUE)};
const LuaEnumValue kExtra[] = {INTERACTIVE_DESC_EXTRA_VALUES(DESC_ENUM_VALUE)};
const LuaEnumValue kAttachment[] = {INTERACTIVE_DESC_ATTACHMENT_VALUES(DESC_ENUM_VALUE)};
const LuaEnumValue kFitting[] = {INTERACTIVE_DESC_FITTING_VALUES(DESC_ENUM_VALUE)};
const LuaEnumValue kFinish[] = {INTERACTIVE_DESC_FINISH_VALUES(DESC_ENUM_VALUE)};
#undef DESC_ENUM_VALUE
// The spec keeps a view of the table and a pointer to its first entry, the default. The table must
// therefore hold at least one entry and outlive the spec, which the file-level arrays do. The
// storage size of 4 is what enum_value relies on when it copies the value out.
constexpr LuaClassSpec enum4(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 4,
                        .to_native = value4_to_native, .enum_values = values, .enum_default = &values[0]};
}
const LuaClassSpec kModeSpec = enum4("DescMode", &g_desc_mode_enum, kMode);
const LuaClassSpec kKindSpec = enum4("DescKind", &g_desc_kind_enum, kKind);
const LuaClassSpec kVariantSpec = enum4("DescVariant", &g_desc_variant_enum, kVariant);
const LuaClassSpec kExtraSpec = enum4("DescExtra", &g_desc_extra_enum, kExtra);
const LuaClassSpec kAttachmentSpec = enum4("DescAttachment", &g_desc_attachment_enum, kAttachment);
const LuaClassSpec kFittingSpec = enum4("DescFitting", &g_desc_fitting_enum, kFitting);
const LuaClassSpec kFinishSpec = enum4("DescFinish", &g_desc_finish_enum, kFinish);

}  // namespace

// Offsets and member pointers are those of InteractiveObjectDesc, so the builder passed in must be
// for a class whose objects are laid out as that record.
void interactive_desc_option_members(LuaClassBuilder& b) {
    using D = InteractiveObjectDesc;
    // Fields with an enumeration class read as enumeration values, the others as plain numbers.
    // fitting_kind and fitting_style share one enumeration. The second spellings are not exact
    // twins: option_e shows fitting_style as a plain number, style stands for kind, part for
    // finish_kind, and variant has no second name in this list.
    b.add_value_field<g_desc_mode_enum>("mode", offsetof(D, mode))
        .add_value_field<g_desc_kind_enum>("kind", offsetof(D, kind))
        .add_value_field<g_desc_variant_enum>("variant", offsetof(D, variant))
        .add_value_field<g_desc_extra_enum>("extra_kind", offsetof(D, extra_kind))
        .add_value_field<g_desc_attachment_enum>("attachment_kind", offsetof(D, attachment_kind))
        .add_value_field<g_desc_fitting_enum>("fitting_kind", offsetof(D, fitting_kind))
        .add_value_field<g_desc_fitting_enum>("fitting_style", offsetof(D, fitting_style))
        .add_value_field<g_desc_finish_enum>("finish_kind", offsetof(D, finish_kind))
        .field("part_count", &D::part_count)
        .field("key_number_a", &D::key_number_a)
        .field("key_number_b", &D::key_number_b)
        .field("link_index", &D::link_index)
        .field("attachment_variant", &D::attachment_variant)
        .field("param_a", &D::param_a)
        .field("param_b", &D::param_b)
        .field("param_c", &D::param_c)
        .field("param_d", &D::param_d)
        .field("param_e", &D::param_e)
        .field("step_count", &D::step_count)
        // The same fields under their second spellings.
        .add_value_field<g_desc_mode_enum>("option_a", offsetof(D, mode))
        .add_value_field<g_desc_kind_enum>("style", offsetof(D, kind))
        .add_value_field<g_desc_extra_enum>("option_b", offsetof(D, extra_kind))
        .add_value_field<g_desc_attachment_enum>("option_c", offsetof(D, attachment_kind))
        .add_value_field<g_desc_finish_enum>("part", offsetof(D, finish_kind))
        .add_value_field<g_desc_fitting_enum>("option_d", offsetof(D, fitting_kind))
        .field("option_e", &D::fitting_style);
}

// The number given to a compose entry has to equal the number of values in its enumeration. The
// array size is fixed by kInteractiveDescFunctionCount: too many entries fail to compile, but too
// few leave empty ones at the end, so the count has to change with the table. Despite the letters,
// get_index_b and set_index_b reach link_index and not key_number_b.
const LuaMethod kInteractiveDescFunctions[kInteractiveDescFunctionCount] = {
    {"compose_name", compose<interactive_compose_name, g_desc_kind_enum, 6>},
    {"compose_mode_name", compose<interactive_compose_mode_name, g_desc_mode_enum, 2>},
    {"compose_attachment_name", compose<interactive_compose_attachment_name, g_desc_attachment_enum, 5>},
    {"compose_fitting_name", compose<interactive_compose_fitting_name, g_desc_fitting_enum, 4>},
    {"part_name", part_name},
    {"part_variant", get_part<&InteractiveObjectDesc::part_variant_at>},
    {"set_part_variant", set_part<&InteractiveObjectDesc::set_part_variant_at>},
    {"part_variant_b", get_part<&InteractiveObjectDesc::part_variant_b_at>},
    {"set_part_variant_b", set_part<&InteractiveObjectDesc::set_part_variant_b_at>},
    {"colour", get_colour},
    {"set_colour", set_colour},
    {"position", get_position},
    {"rotation", get_rotation},
    {"set_key_number_a", [](lua_State* L) { self(L)->set_key_number_a(lua_check_int32(L, 2)); return 0; }},
    {"set_link_index", [](lua_State* L) { self(L)->set_link_index(lua_check_int32(L, 2)); return 0; }},
    {"set_byte_value", [](lua_State* L) { self(L)->set_byte_value(lua_check_int32(L, 2)); return 0; }},
    {"get_byte_value", [](lua_State* L) { lua_pushinteger(L, self(L)->byte_value); return 1; }},
    {"get_level", [](lua_State* L) { lua_pushinteger(L, self(L)->level()); return 1; }},
    {"set_level", [](lua_State* L) { self(L)->set_level(lua_check_int32(L, 2)); return 0; }},
    {"get_state_code", [](lua_State* L) { lua_pushinteger(L, self(L)->state_code()); return 1; }},
    {"get_index_a", get_int<&InteractiveObjectDesc::key_number_a>},
    {"set_index_a", set_int<&InteractiveObjectDesc::key_number_a>},
    {"get_index_b", get_int<&InteractiveObjectDesc::link_index>},
    {"set_index_b", set_int<&InteractiveObjectDesc::link_index>},
    {"get_list_a", get_list<&InteractiveObjectDesc::part_variant>},
    {"set_list_a", set_list<&InteractiveObjectDesc::part_variant>},
    {"get_list_b", get_list<&InteractiveObjectDesc::part_variant_b>},
    {"set_list_b", set_list<&InteractiveObjectDesc::part_variant_b>},
    {"get_block_a", get_position},
    {"get_block_b", get_block_b},
    {"get_slot_1", get_slot<0>},
    {"get_slot_2", get_slot<1>},
    {"get_slot_3", get_slot<2>},
    {"get_slot_4", get_slot<3>},
    {"set_slot_1", set_slot<0>},
    {"set_slot_2", set_slot<1>},
    {"set_slot_3", set_slot<2>},
    {"set_slot_4", set_slot<3>},
};
namespace {

LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kVariantSpec);
LUA_REGISTER_CLASS(kExtraSpec);
LUA_REGISTER_CLASS(kAttachmentSpec);
LUA_REGISTER_CLASS(kFittingSpec);
LUA_REGISTER_CLASS(kFinishSpec);

int desc_word(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    // Words count from 0, so the last valid index is kStoredIntCount - 1.
    const int32_t w = setup_script::index_arg(L, 2, 0, InteractiveObjectDesc::kStoredIntCount - 1, "word");
    return setup_script::push_int(L, d->stored_int(w));
}
int desc_set_word(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const int32_t w = setup_script::index_arg(L, 2, 0, InteractiveObjectDesc::kStoredIntCount - 1, "word");
    // stored_int yields a reference, so the assignment lands in the record. The value may be any
    // 32-bit integer, also where the word holds an enumeration field, and no table range is
    // applied.
    d->stored_int(w) = lua_check_int32(L, 3);
    return 0;
}
// The record's words and slot index, and the option functions and members of its description.
const std::array<LuaMethod, 2 + kInteractiveDescFunctionCount> kDescMethods = [] {
    // Joins the two word functions with the shared table in one array, since the spec takes a
    // single method list. Objects of one file are initialised in the order they are defined, so
    // the shared table above is ready before it is copied here.
    std::array<LuaMethod, 2 + kInteractiveDescFunctionCount> methods{};
    methods[0] = {"word", desc_word};
    methods[1] = {"set_word", desc_set_word};
    // The shared entries start behind the two word functions: entry 0 lands at index 2. Another
    // function placed in front needs the array size and this offset raised together.
    for (int i = 0; i < kInteractiveDescFunctionCount; ++i) methods[2 + i] = kInteractiveDescFunctions[i];
    return methods;
}();
// slot_index is added here and not in the shared member list, so it belongs to this class alone.
void desc_members(LuaClassBuilder& b) {
    b.field("slot_index", &InteractiveObjectDesc::slot_index);
    interactive_desc_option_members(b);
}
// Besides the enumerations these are the value classes that the colour, position, rotation and
// block functions push, or convert a colour argument with.
LuaBoundClass* const kDescPrerequisites[] = {&g_desc_mode_enum,       &g_desc_kind_enum,    &g_desc_variant_enum,
                                             &g_desc_extra_enum,      &g_desc_attachment_enum, &g_desc_fitting_enum,
                                             &g_desc_finish_enum,     &g_byte3_class,       &g_float4_value_class,
                                             &g_float4_value_b_class};

const LuaClassSpec kDescSpec{.name = "InteractiveObjectDesc", .bound = &g_interactive_desc_class, .alignment = 16,
                             .methods = kDescMethods, .members = desc_members, .prerequisites = kDescPrerequisites};
LUA_REGISTER_CLASS(kDescSpec);

}  // namespace
