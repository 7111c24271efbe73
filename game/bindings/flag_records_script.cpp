// Script classes of the flag records: EntityFlags8 (entity, flag_1 ... flag_7, copy, clear; no
// entity when made) and Flags8 (bit_0 ... bit_7; zero when made).
#include <cstring>
#include <iterator>

#include "game/bindings/flag_records.h"
#include "script/binding/lua_class.h"


namespace {

// Writes zero bytes without running a constructor of T, so it suits only plain records such as
// Flags8.
template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}

EntityFlags8* flags_self(lua_State* L) { return lua_self<EntityFlags8>(L, g_entity_flags8_class); }
int flags_copy(lua_State* L) {
    EntityFlags8* f = flags_self(L);
    const auto* src = static_cast<const EntityFlags8*>(LuaBinding::to_native(L, &g_entity_flags8_class.descriptor, 2, nullptr));
    // Copying a record onto itself is skipped because memcpy must not be given overlapping ranges.
    if (src != f) std::memcpy(f, src, sizeof *f);
    return 0;
}
int flags_clear(lua_State* L) {
    flags_self(L)->clear();
    return 0;
}
void construct_flags(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Zeroing alone would leave entity at 0, while a record without an entity holds kNone (128).
    static_cast<EntityFlags8*>(object)->clear();
}
// Registered in the order 1, 2, 3, 4, 6, 5, 7.
#define ENTITY_FLAGS(X) X(1) X(2) X(3) X(4) X(6) X(5) X(7)
void flags_members(LuaClassBuilder& b) {
    b.add_entity_field("entity", offsetof(EntityFlags8, entity));
// The flags start at byte 1, so flag_6 lies at 1 + 6 - 1 = 6. The offset comes from the number, so
// the registration order does not affect where a flag is stored.
#define ENTITY_FLAG_MEMBER(n) b.add_bool_field("flag_" #n, static_cast<int32_t>(offsetof(EntityFlags8, flags) + (n) - 1));
    ENTITY_FLAGS(ENTITY_FLAG_MEMBER)
#undef ENTITY_FLAG_MEMBER
}
const LuaMethod kFlagsMethods[] = {{"copy", flags_copy}, {"clear", flags_clear}};

Flags8* byte_self(lua_State* L) { return lua_self<Flags8>(L, g_flags8_class); }
// The bit number is a template argument because a property's getter is a plain function that
// receives only the Lua state; each bit gets its own instance.
template <int N>
int get_bit(lua_State* L) {
    lua_pushboolean(L, byte_self(L)->bit(N));
    return 1;
}
template <int N>
int set_bit(lua_State* L) {
    // Lua truth decides: nil and false clear the bit, while any other value, even the number 0,
    // sets it. The other bits stay: with bits at 5, setting bit 1 gives 7.
    byte_self(L)->set_bit(N, lua_toboolean(L, 2) != 0);
    return 0;
}
#define FLAG_BITS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7)
#define FLAG_BIT_PROPERTY(n) {"bit_" #n, get_bit<n>, set_bit<n>},
const LuaProperty kBitProperties[] = {FLAG_BITS(FLAG_BIT_PROPERTY)};
#undef FLAG_BIT_PROPERTY
static_assert(std::size(kBitProperties) == 8);

}  // namespace

// constinit guarantees that the spec is filled before dynamic initialisation starts, so a
// registration in another source file cannot see it half built.
constinit const LuaClassSpec kEntityFlags8Spec{.name = "EntityFlags8",
                                               .bound = &g_entity_flags8_class,
                                               .alignment = 1,
                                               .size_of = lua_size_of<EntityFlags8>,
                                               .construct = construct_flags,
                                               .methods = kFlagsMethods,
                                               .members = flags_members,
                                               .size_method = true};
constinit const LuaClassSpec kFlags8Spec{.name = "Flags8",
                                         .bound = &g_flags8_class,
                                         .alignment = 1,
                                         .size_of = lua_size_of<Flags8>,
                                         .construct = construct_zero<Flags8>,
                                         .properties = kBitProperties};
