/*
 * Moves record fields between raw memory and the Lua stack through set and push callbacks that
 * share one shape: a setter reads the script value at `arg` and writes it at the field's address,
 * and a push callback reads that address and leaves one value on the stack. The adders at the end
 * of each namespace block hand these pairs to the class builder with a byte offset. Optional
 * fields carry a present byte, name fields own a reference, and bound-object fields also register
 * the assigned script value so that it can be pushed back.
 */
#include "script/binding/member_kinds.h"

#include <cstring>

#include "script/binding/kept_values.h"
#include "script/binding/name_handle.h"

namespace {

// A script string interned with a reference of its own, which the member holds.
NameHandle* intern_held(lua_State* L, int arg) {
    // Raises a script error for anything but a string or number, so callers run this before they
    // touch the field.
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    return LuaBinding::intern_script_name(L, text, length);
}

int push_name_text(lua_State* L, const NameHandle* name) {
    if (!name) lua_pushnil(L);
    else lua_pushlstring(L, name->c_str(), name->length());
    return 1;
}

}  // namespace

int push_ticktime_member(lua_State* L, const void* field) { return push_value_member<g_tick_time_class>(L, field); }
// A plain number or an Int64Value.
int set_ticktime_member(lua_State* L, int arg, void* field) {
    const int64_t v = lua_check_int64(L, arg);
    std::memcpy(field, &v, 8);
    return 0;
}
// Pairs the class's generic setter with its push, whereas the adder of the same name in
// `member_kinds` uses `set_ticktime_member`.
LuaClassBuilder& LuaClassBuilder::add_value8_field(const char* name, int32_t offset) {
    return add_member(name, offset, set_value_member<g_tick_time_class>, push_value_member<g_tick_time_class>);
}
int push_vec4_member(lua_State* L, const void* field) { return push_value_member<g_float4_value_class>(L, field); }
int push_vec2_member(lua_State* L, const void* field) { return push_value_member<g_float2_value_class>(L, field); }
int set_vec2_member(lua_State* L, int arg, void* field) { return set_value_member<g_float2_value_class>(L, arg, field); }
int push_packedkey_member(lua_State* L, const void* field) { return push_value_member<g_packed_key64_class>(L, field); }
int set_packedkey_member(lua_State* L, int arg, void* field) { return set_value_member<g_packed_key64_class>(L, arg, field); }

int push_index_member(lua_State* L, const void* field) {
    int32_t v;
    std::memcpy(&v, field, 4);
    // Widened before the addition, so a stored 2147483647 reads 2147483648 instead of overflowing
    // int32.
    lua_pushinteger(L, static_cast<lua_Integer>(v) + 1);
    return 1;
}

int set_optional_int_member(lua_State* L, int arg, void* field) {
    auto* p = static_cast<uint8_t*>(field);
    int32_t v = 0;
    uint8_t present = 0;
    if (!lua_isnoneornil(L, arg)) {
        v = lua_check_member<int32_t>(L, arg);
        present = 1;
    }
    // Written only after the check has passed. Assigning 7 stores 7 with present 1; nil stores 0
    // with present 0.
    std::memcpy(p, &v, 4);
    p[4] = present;
    return 0;
}
int push_optional_int_member(lua_State* L, const void* field) {
    const auto* p = static_cast<const uint8_t*>(field);
    // The present byte alone decides, so a stored 0 that is present reads 0, not nil.
    if (!p[4]) {
        lua_pushnil(L);
        return 1;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    lua_pushinteger(L, v);
    return 1;
}

// The member owns one reference to its name: the name it replaces is released (the records
// with such members release theirs when they go, and their copies take references of their own).
int set_nullable_name_member(lua_State* L, int arg, void* field) {
    // The new reference is taken before the old one is released: reassigning the same name goes up
    // by one and then down by one, and never drops the last reference in between.
    NameHandle* name = lua_isnoneornil(L, arg) ? nullptr : intern_held(L, arg);
    NameHandle*& slot = *static_cast<NameHandle**>(field);
    NameHandle* old = slot;
    slot = name;
    name_release(old);
    return 0;
}
int push_nullable_name_member(lua_State* L, const void* field) {
    return push_name_text(L, *static_cast<NameHandle* const*>(field));
}

int set_optional_name_member(lua_State* L, int arg, void* field) {
    auto* p = static_cast<uint8_t*>(field);
    NameHandle* name = nullptr;
    uint8_t present = 0;
    if (!lua_isnoneornil(L, arg)) {
        name = intern_held(L, arg);
        present = 1;
    }
    // The old handle is read and released whatever its present byte says, so the handle word must
    // be null or an owned reference even while the field is absent.
    NameHandle* old;
    std::memcpy(&old, p, sizeof old);
    std::memcpy(p, &name, sizeof name);
    p[sizeof name] = present;
    name_release(old);
    return 0;
}
int push_optional_name_member(lua_State* L, const void* field) {
    const auto* p = static_cast<const uint8_t*>(field);
    NameHandle* name;
    std::memcpy(&name, p, sizeof name);
    if (!p[sizeof name] || !name) {
        lua_pushnil(L);
        return 1;
    }
    return push_name_text(L, name);
}

// The 8 is the size of two floats, which puts the present byte at offset 8.
int set_optional_vec2_member(lua_State* L, int arg, void* field) {
    return set_optional_value_member<g_float2_value_class, 8>(L, arg, field);
}
int push_optional_vec2_member(lua_State* L, const void* field) {
    return push_optional_value_member<g_float2_value_class, 8>(L, field);
}
int set_optional_ticktime_member(lua_State* L, int arg, void* field) {
    int64_t v = 0;
    uint8_t present = 0;
    if (!lua_isnoneornil(L, arg)) {
        v = lua_check_int64(L, arg);
        present = 1;
    }
    std::memcpy(field, &v, 8);
    static_cast<uint8_t*>(field)[8] = present;
    return 0;
}
int push_optional_ticktime_member(lua_State* L, const void* field) {
    return push_optional_value_member<g_tick_time_class, 8>(L, field);
}
int set_optional_vec4_member(lua_State* L, int arg, void* field) {
    return set_optional_value_member<g_float4_value_class, 16>(L, arg, field);
}
int push_optional_vec4_member(lua_State* L, const void* field) {
    return push_optional_value_member<g_float4_value_class, 16>(L, field);
}

namespace member_kinds {

// Reorders the arguments: adders take offset before name, `add_member` takes name first. A null
// `set` passes through for the read-only rows.
#define GAMEPLAY_MEMBER_KIND_DEFINE(adder, set, push)                                     \
    LuaClassBuilder& adder(LuaClassBuilder& builder, int32_t offset, const char* name) { \
        return builder.add_member(name, offset, set, push);                              \
    }
GAMEPLAY_MEMBER_KINDS(GAMEPLAY_MEMBER_KIND_DEFINE)
#undef GAMEPLAY_MEMBER_KIND_DEFINE

}  // namespace member_kinds

void* lua_any_bound_arg(lua_State* L, int arg, bool allow_nil) {
    if (allow_nil && lua_isnoneornil(L, arg)) return nullptr;
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    // Does not return, so `d` is non-null below. Nil also ends here when `allow_nil` is false.
    if (!d) luaL_typerror(L, arg, "bound object");
    return LuaBinding::to_native(L, d, arg, nullptr);
}

int set_bound_object_ref_member(lua_State* L, int arg, void* field) {
    BoundObjectRef ref{nullptr, nullptr};
    if (!lua_isnoneornil(L, arg)) {
        ref.object = lua_any_bound_arg(L, arg, false);
        ref.descriptor = LuaBinding::descriptor_of(L, arg);
    }
    std::memcpy(field, &ref, sizeof ref);
    // Runs for nil too, and uses the field's address as the key that
    // `push_bound_object_ref_member` looks up later.
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}

int push_bound_object_ref_member(lua_State* L, const void* field) {
    BoundObjectRef ref;
    std::memcpy(&ref, field, sizeof ref);
    if (!ref.object || !ref.descriptor) {
        lua_pushnil(L);
        return 1;
    }
    // The value the script assigned, itself: never a copy, nor a push that moves its contents.
    if (LuaBinding::push_kept_member(L, field, ref.descriptor, ref.object)) return 1;
    // Reached when no kept value matches; the class comes from the field itself, so one member can
    // yield objects of different classes.
    return ref.descriptor->push(L, ref.descriptor, ref.object);
}

namespace member_kinds {
LuaClassBuilder& add_bound_object_ref_field(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, set_bound_object_ref_member, push_bound_object_ref_member);
}
}  // namespace member_kinds
