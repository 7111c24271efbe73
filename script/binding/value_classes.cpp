/*
 * Binds small plain values to Lua as classes: float vectors, a 3 x 4 frame, 64-bit integers and
 * owner handles. Each class pairs a global LuaBoundClass with a constant spec, and registration
 * connects the two. Arguments for the integer classes pass through check_int64, which
 * constructors, comparisons and the exported checkers share; owner arguments try OwnerRef first
 * and then fall back to it. TickTime and PackedId64 reuse the Int64Value storage and copy its
 * metamethods, so Int64Value has to be registered before them.
 */
#include "script/binding/value_classes.h"

#include "script/binding/plain_bytes.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LuaBoundClass g_float2_value_class;
LuaBoundClass g_float4_value_class;
LuaBoundClass g_int64_value_class;
LuaBoundClass g_float3x4_value_class;
LuaBoundClass g_float4_value_b_class;
LuaBoundClass g_float4_value_c_class;
LuaBoundClass g_float2_value_b_class;
LuaBoundClass g_owner_ref_class;
LuaBoundClass g_tick_time_class;
LuaBoundClass g_packed_id64_class;

namespace {

// Vector values are made from up to their number of components; missing ones are 0.
template <typename T>
void construct_floats(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    float* f = static_cast<float*>(object);
    // T must consist of floats alone, as its size gives the count: a Float4ValueA made from (1, 2)
    // becomes (1, 2, 0, 0), and a Float3x4Value reads twelve arguments. Nil counts as missing;
    // other values that are not numbers raise a script error.
    for (size_t k = 0; k < sizeof(T) / sizeof(float); ++k)
        f[k] = static_cast<float>(luaL_optnumber(L, first + static_cast<int>(k), 0.0));
}

// An Int64Value is made from a number or from decimal text (exact beyond 2^53).
int64_t check_int64(lua_State* L, int arg) {
    // Text is parsed as an integer here because going through a double would lose digits:
    // 9007199254740993 would become 9007199254740992.
    if (lua_type(L, arg) == LUA_TSTRING) {
        const char* text = lua_tostring(L, arg);
        char* end = nullptr;
        long long v = std::strtoll(text, &end, 10);
        // Text without digits, or with anything after them, is refused: "12a" stops at the a and
        // "0x10" at the x. luaL_argerror does not return.
        if (end == text || *end != 0) luaL_argerror(L, arg, "integer text expected");
        return v;
    }
    // Int64Value or one of its derived classes (ticks, ids).
    if (auto* p = static_cast<Int64Value*>(LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg))) return p->value;
    return lua_check_integer(L, arg);
}

void construct_int64(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Nil is tested first because check_int64 would raise an error for it.
    static_cast<Int64Value*>(object)->value = lua_isnoneornil(L, first) ? 0 : check_int64(L, first);
}

uint64_t check_owner(lua_State* L, int arg) {
    if (auto* p = static_cast<OwnerRef*>(LuaBinding::test_native(L, &g_owner_ref_class.descriptor, arg))) return p->bits;
    // The cast keeps the bit pattern, so -1 becomes the owner with all 64 bits set.
    return static_cast<uint64_t>(check_int64(L, arg));
}
void construct_owner(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    static_cast<OwnerRef*>(object)->bits = lua_isnoneornil(L, first) ? 0 : check_owner(L, first);
}

void float2_members(LuaClassBuilder& b) { b.add_float_field("x", 0).add_float_field("y", 4); }
void float4_members(LuaClassBuilder& b) {
    b.add_float_field("x", 0).add_float_field("y", 4).add_float_field("z", 8).add_float_field("w", 12);
}

void float3x4_members(LuaClassBuilder& b) {
    static const char* const kNames[12] = {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13", "m20", "m21", "m22", "m23"};
    // The names run row by row, matching rows[3][4]: m12 is entry 6, at byte 24.
    for (int i = 0; i < 12; ++i) b.add_float_field(kNames[i], i * 4);
}

template <typename T>
constexpr LuaClassSpec vector_spec(const char* name, LuaBoundClass* bound, int32_t alignment,
                                   void (*members)(LuaClassBuilder&)) {
    // The argument count is the number of floats (2, 4 or 12), the same count construct_floats
    // loops over.
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageValue, .alignment = alignment,
                        .size_of = lua_size_of<T>, .to_native = lua_value_to_native<T>, .push = lua_value_push<T>,
                        .construct = construct_floats<T>, .ctor_arg_count = static_cast<int32_t>(sizeof(T) / 4),
                        .trivial = true, .members = members};
}

int int64_to_number(lua_State* L) {
    // A double holds every integer exactly only up to 2^53 in magnitude; to_string keeps all
    // digits of larger ones.
    lua_pushnumber(L, static_cast<double>(lua_self<Int64Value>(L, g_int64_value_class)->value));
    return 1;
}
int int64_to_string(lua_State* L) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, lua_self<Int64Value>(L, g_int64_value_class)->value);
    lua_pushstring(L, text);
    return 1;
}
int int64_eq(lua_State* L) {
    // Reading both sides with check_int64 lets a tick be compared with an id or an Int64Value.
    lua_pushboolean(L, check_int64(L, 1) == check_int64(L, 2));
    return 1;
}
int int64_lt(lua_State* L) {
    lua_pushboolean(L, check_int64(L, 1) < check_int64(L, 2));
    return 1;
}
int int64_le(lua_State* L) {
    lua_pushboolean(L, check_int64(L, 1) <= check_int64(L, 2));
    return 1;
}

const LuaMethod kInt64Methods[] = {{"to_number", int64_to_number}, {"to_string", int64_to_string},
                                   {"__tostring", int64_to_string}, {"__eq", int64_eq},
                                   {"__lt", int64_lt},              {"__le", int64_le}};

// Owners compare by all 64 bits; their text is the unsigned value in hexadecimal.
int owner_eq(lua_State* L) {
    lua_pushboolean(L, check_owner(L, 1) == check_owner(L, 2));
    return 1;
}
int owner_to_string(lua_State* L) {
    char text[24];
    // Zero padding gives every owner text of the same length; prefix, sixteen digits and
    // terminator take 19 of the 24 bytes.
    std::snprintf(text, sizeof text, "0x%016" PRIx64, lua_self<OwnerRef>(L, g_owner_ref_class)->bits);
    lua_pushstring(L, text);
    return 1;
}
const LuaMethod kOwnerMethods[] = {{"to_string", owner_to_string}, {"__tostring", owner_to_string}, {"__eq", owner_eq}};

// Classes of the same layout share the member function, but each has its own bound class, which is
// what keeps them apart in scripts.
const LuaClassSpec kFloat2Spec = vector_spec<Float2ValueA>("Float2ValueA", &g_float2_value_class, 4, float2_members);
const LuaClassSpec kFloat4Spec = vector_spec<Float4ValueA>("Float4ValueA", &g_float4_value_class, 16, float4_members);
const LuaClassSpec kFloat4BSpec = vector_spec<Float4ValueB>("Float4ValueB", &g_float4_value_b_class, 16, float4_members);
const LuaClassSpec kFloat4CSpec = vector_spec<Float4ValueC>("Float4ValueC", &g_float4_value_c_class, 16, float4_members);
const LuaClassSpec kFloat2BSpec = vector_spec<Float2ValueB>("Float2ValueB", &g_float2_value_b_class, 4, float2_members);
const LuaClassSpec kFloat3x4Spec = vector_spec<Float3x4Value>("Float3x4Value", &g_float3x4_value_class, 16, float3x4_members);
const LuaClassSpec kInt64Spec = lua_value_class<Int64Value>(
    {.name = "Int64Value", .bound = &g_int64_value_class, .alignment = 8, .construct = construct_int64,
     .ctor_arg_count = 1, .methods = kInt64Methods});
const LuaClassSpec kOwnerRefSpec = lua_value_class<OwnerRef>(
    {.name = "OwnerRef", .bound = &g_owner_ref_class, .alignment = 8, .construct = construct_owner, .ctor_arg_count = 1,
     .methods = kOwnerMethods});

LUA_REGISTER_CLASS(kFloat2Spec);
LUA_REGISTER_CLASS(kFloat4Spec);
LUA_REGISTER_CLASS(kFloat4BSpec);
LUA_REGISTER_CLASS(kFloat4CSpec);
LUA_REGISTER_CLASS(kFloat2BSpec);
LUA_REGISTER_CLASS(kInt64Spec);
LUA_REGISTER_CLASS(kFloat3x4Spec);
LUA_REGISTER_CLASS(kOwnerRefSpec);

// Numbers only (an owner is a handle, so OwnerRef is not among them).
const LuaPlainBytesClass s_plain_float2(g_float2_value_class), s_plain_float4(g_float4_value_class),
    s_plain_float4_b(g_float4_value_b_class), s_plain_float4_c(g_float4_value_c_class),
    s_plain_float2_b(g_float2_value_b_class), s_plain_float3x4(g_float3x4_value_class),
    s_plain_int64(g_int64_value_class), s_plain_ticks(g_tick_time_class);

// Ticks and ids: 64-bit values derived from Int64Value, so that every reader of a 64-bit argument
// takes them. Their converter takes any Int64Value (a value of another class is a type error
// naming the class); their push makes a value of their own class.
void* int64_family_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    // The test is against the base class, not d, so a PackedId64 is accepted where a TickTime is
    // expected.
    void* p = LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg);
    if (!p) p = LuaBinding::to_native(L, d, arg, nullptr);  // raises the type error
    // out may be null, and then the caller gets only the pointer. Copying the size of an
    // Int64Value is enough, as the derived classes add no data.
    if (out && p) std::memcpy(out, p, sizeof(Int64Value));
    return p;
}
constexpr LuaClassSpec int64_derived_spec(const char* name, LuaBoundClass* bound) {
    return LuaClassSpec{.name = name, .bound = bound, .base = &g_int64_value_class, .storage = kLuaStorageValue,
                        .alignment = 8, .size_of = lua_size_of<Int64Value>, .to_native = int64_family_to_native,
                        .push = lua_value_push<Int64Value>, .construct = construct_int64, .ctor_arg_count = 1,
                        .trivial = true};
}
const LuaClassSpec kTickTimeSpec = int64_derived_spec("TickTime", &g_tick_time_class);
const LuaClassSpec kPackedId64Spec = int64_derived_spec("PackedId64", &g_packed_id64_class);

// The script machine compares two values of different classes only when both carry the very same
// comparison function: the derived classes take their base's, so ticks, ids and Int64Values compare
// with each other by value.
void register_int64_derived(LuaRegistrationContext* context, const LuaClassSpec& derived) {
    lua_State* L = context->L;
    lua_register_class(context, derived);
    // The base's table must already hold its metamethods at this point, or the loop would copy
    // nil.
    LuaBinding::push_class_table(L, &derived.bound->descriptor);
    LuaBinding::push_class_table(L, &g_int64_value_class.descriptor);
    for (const char* key : {"__eq", "__lt", "__le", "__tostring"}) {
        // With the derived table at -2 and the base at -1, the fetched function moves the derived
        // table to -3. lua_setfield pops the function, so each round starts from the same stack.
        lua_getfield(L, -1, key);
        lua_setfield(L, -3, key);
    }
    lua_pop(L, 2);
}
void register_tick_time(LuaRegistrationContext* context) { register_int64_derived(context, kTickTimeSpec); }
void register_packed_id64(LuaRegistrationContext* context) { register_int64_derived(context, kPackedId64Spec); }
// These two register through functions rather than LUA_REGISTER_CLASS because the metamethods are
// copied after the class has been registered.
const LuaClassRegistration s_tick_time(register_tick_time, g_tick_time_class);
const LuaClassRegistration s_packed_id64(register_packed_id64, g_packed_id64_class);

}  // namespace

int64_t lua_check_int64(lua_State* L, int arg) { return check_int64(L, arg); }
uint64_t lua_check_owner_ref(lua_State* L, int arg) { return check_owner(L, arg); }

// The field's class is g_float4_value_class, so scripts see a Float4ValueA here, not a
// Float4ValueB.
LuaClassBuilder& LuaClassBuilder::add_value_field_b(const char* name, int32_t offset) {
    return add_value_field<g_float4_value_class>(name, offset);
}
