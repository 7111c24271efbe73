// The kind values' saved form and the script classes of both records.
#include "game/state/values/kind_values.h"

#include <cstring>
#include <new>

#include "game/sim/mask128_script.h"
#include "records/layouts/counted_arrays.h"
#include "records/record_database.h"

extern LuaBoundClass g_tag_number_enum;
LuaBoundClass g_value_kind_enum;
LuaBoundClass g_kind_values_class;
LuaBoundClass g_optional_value_tag_class;

// The count and element names come from the same two helpers that the element write and read use;
// a change to the naming on one side alone would stop saved values from being found.
void KindValues4::declare_member(SchemaContext& ctx, const NameArg& name) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(name).c_str(), 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, counted_array_element_name(name).c_str(), kValueKindCount);
}

void KindValues4::write_member(SchemaContext& ctx, const KindValues4& values, const NameArg& name) {
    CountedArray::write_count(ctx, name, kValueKindCount);
    // The cast to unsigned keeps the bits, so -1 is stored as 0xFFFFFFFF and comes back as -1
    // through the signed read.
    uint32_t words[kValueKindCount];
    for (int32_t k = 0; k < kValueKindCount; ++k) words[k] = static_cast<uint32_t>(values.values[k]);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, words,
                                 counted_array_element_name(name).c_str(), kValueKindCount);
}

void KindValues4::read_member(SchemaContext& ctx, KindValues4& values, const NameArg& name) {
    if (!ctx.layout) return;
    const uint16_t stored = RecordField::read_array_count(ctx, name);
    // The cut protects the four slots of values: a stored count of 6 reads 4 elements, while a
    // count of 2 loads Base and Bonus and leaves Penalty and Limit alone.
    const int32_t n = stored < kValueKindCount ? stored : kValueKindCount;
    if (n == 0) return;
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, values.values,
                                counted_array_element_name(name).c_str(), n);
}

namespace {

// ---- kind values ----------------------------------------------------------------------------------
int32_t check_kind(lua_State* L, int arg) {
    constexpr const char* kWhat = "value kind from 0 to 3 expected";
    // A script may pass a plain number or a ValueKind value. Both ways end in a range check,
    // because the callers use the result directly as an index into values.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_enum_number(L, arg, 0, kValueKindCount - 1, kWhat);
    int32_t k = 0;
    g_value_kind_enum.descriptor.to_native(L, &g_value_kind_enum.descriptor, arg, &k);
    if (k < 0 || k >= kValueKindCount) luaL_argerror(L, arg, kWhat);
    return k;
}
KindValues4* values_self(lua_State* L) { return lua_self<KindValues4>(L, g_kind_values_class); }

int values_get(lua_State* L) {
    KindValues4* v = values_self(L);
    lua_pushinteger(L, v->values[check_kind(L, 2)]);
    return 1;
}
int values_set(lua_State* L) {
    KindValues4* v = values_self(L);
    const int32_t k = check_kind(L, 2);
    const lua_Integer x = luaL_checkinteger(L, 3);
    // Checked before the narrowing cast, so 2147483648 raises an error and does not wrap to
    // -2147483648. The store comes after all argument checks, so a rejected call leaves the record
    // unchanged.
    if (x < INT32_MIN || x > INT32_MAX) luaL_argerror(L, 3, "32-bit integer expected");
    v->values[k] = static_cast<int32_t>(x);
    return 0;
}

// ---- optional value with a tag -----------------------------------------------------------------
int set_optional_value(lua_State* L, int arg, void* field) {
    auto* o = static_cast<OptionalValueTag*>(field);
    // Assigning nil empties the value and zeroes the integer too, so no old number stays behind
    // the cleared flag; the tag is not touched.
    if (lua_isnoneornil(L, arg)) {
        o->value = 0;
        o->present = 0;
        return 0;
    }
    o->value = lua_check_member<int32_t>(L, arg);
    o->present = 1;
    return 0;
}
int push_optional_value(lua_State* L, const void* field) {
    const auto* o = static_cast<const OptionalValueTag*>(field);
    // The flag decides, not the number: a stored 0 reads as 0 in a script, and only an absent
    // value reads as nil.
    if (o->present) lua_pushinteger(L, o->value);
    else lua_pushnil(L);
    return 1;
}
int set_tag(lua_State* L, int arg, void* field) {
    // The tag goes through a 32-bit local because the field arrives as an untyped pointer and
    // exactly four bytes must be written.
    const int32_t tag = static_cast<int32_t>(check_tag_arg(L, arg));
    std::memcpy(field, &tag, 4);
    return 0;
}
void optional_members(LuaClassBuilder& b) {
    // The value member is registered at offset 0 because its two functions cast the field pointer
    // to the whole record; they need present as well as value. The tag member is given its own
    // field.
    b.add_member("value", 0, set_optional_value, push_optional_value)
        .add_member("tag", &OptionalValueTag::tag, set_tag, push_value_member<g_tag_number_enum>);
}

#define VALUE_KIND_VALUE(name, value) {#name, value},
// Names and numbers both come from VALUE_KIND_LIST, so scripts and native code cannot drift apart.
// The enum default points at the first entry, so whichever kind heads the list becomes the
// default, now Base.
const LuaEnumValue kValueKinds[] = {VALUE_KIND_LIST(VALUE_KIND_VALUE)};
#undef VALUE_KIND_VALUE
const LuaClassSpec kValueKindSpec{.name = "ValueKind",
                                  .bound = &g_value_kind_enum,
                                  .storage = kLuaStorageEnum,
                                  .alignment = 4,
                                  .to_native = value4_to_native,
                                  .enum_values = kValueKinds,
                                  .enum_default = &kValueKinds[0]};

const LuaMethod kValuesMethods[] = {{"get", values_get}, {"set", lua_writes<values_set>}};
// The enum is a prerequisite because check_kind converts through its descriptor whenever a script
// passes something other than a number.
LuaBoundClass* const kValuesFirst[] = {&g_value_kind_enum};
const LuaClassSpec kValuesSpec = lua_constructible_value_class<KindValues4>(
    {.name = "KindValues4",
     .bound = &g_kind_values_class,
     .alignment = 4,
     .methods = kValuesMethods,
     .prerequisites = kValuesFirst,
     .size_method = true});

// Placement new runs the member initialisers, so a new object starts with no value and the tag at
// 54; plain zeroed storage would give tag 0.
void init_optional(uintptr_t, void* object) { new (object) OptionalValueTag(); }
// The value pushed for the tag member is of this enum class, which is why it is listed as needed
// first.
LuaBoundClass* const kOptionalFirst[] = {&g_tag_number_enum};
const LuaClassSpec kOptionalSpec = lua_constructible_value_class<OptionalValueTag>(
    {.name = "OptionalValueTag",
     .bound = &g_optional_value_tag_class,
     .alignment = 4,
     .init_default = init_optional,
     .value_size = sizeof(OptionalValueTag),
     .members = optional_members,
     .prerequisites = kOptionalFirst,
     .size_method = true});

LUA_REGISTER_CLASS(kValueKindSpec);
LUA_REGISTER_CLASS(kValuesSpec);
LUA_REGISTER_CLASS(kOptionalSpec);

}  // namespace
