#include "game/bindings/pair_values.h"

#include <cstring>

#include "script/binding/lua_class.h"

uint8_t CounterPair::count(uint32_t slot) const {
    const uint8_t* c = count_of(slot);
    return c ? *c : 0;
}

void CounterPair::increment(uint32_t slot) {
    uint8_t* c = count_of(slot);
    if (c && *c < kCountCap) ++*c;
}

void CounterPair::set_flag(uint32_t slot, uint8_t value) {
    uint8_t* f = flag_of(slot);
    if (!f) return;
    if (value == 0) *f = 0;
    else if (*f == 0) *f = value;
}

uint32_t CounterPair::next_slot(bool take) {
    for (uint32_t s = 1; s <= 2; ++s) {
        uint8_t* c = count_of(s);
        if (*flag_of(s) && *c <= kCountCap) {
            if (take) ++*c;
            return s;
        }
    }
    return 0;
}

LuaBoundClass g_counter_pair_class;
LuaBoundClass g_vector_pair_tag_class;

extern LuaBoundClass g_enum65_enum;

namespace {

// ---- CounterPair ---------------------------------------------------------------------------------

CounterPair* pair_self(lua_State* L) { return lua_self<CounterPair>(L, g_counter_pair_class); }
// The slot argument as a byte (257 is slot 1).
uint32_t slot_arg(lua_State* L, int arg) {
    return static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg)) & 0xFFu);
}
int pair_has_room(lua_State* L) {
    lua_pushboolean(L, pair_self(L)->has_room(slot_arg(L, 2)));
    return 1;
}
int pair_any_flag(lua_State* L) {
    lua_pushboolean(L, pair_self(L)->any_flag());
    return 1;
}
int pair_count(lua_State* L) {
    lua_pushinteger(L, pair_self(L)->count(slot_arg(L, 2)));
    return 1;
}
int pair_set_flag(lua_State* L) {
    CounterPair* p = pair_self(L);
    p->set_flag(slot_arg(L, 2), lua_toboolean(L, 3) ? 1 : 0);
    return 0;
}
int pair_take_next(lua_State* L) {
    lua_pushinteger(L, pair_self(L)->next_slot(true));
    return 1;
}
int pair_next_slot(lua_State* L) {
    lua_pushinteger(L, pair_self(L)->next_slot(false));
    return 1;
}
int pair_increment(lua_State* L) {
    CounterPair* p = pair_self(L);
    p->increment(slot_arg(L, 2));
    return 0;
}
const LuaMethod kPairMethods[] = {{"has_room", pair_has_room}, {"any_flag", pair_any_flag},
                                  {"count", pair_count},       {"set_flag", pair_set_flag},
                                  {"take_next", pair_take_next}, {"next_slot", pair_next_slot},
                                  {"increment", pair_increment}};
void construct_pair(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(CounterPair));
}
const LuaClassSpec kPairSpec{.name = "CounterPair",
                             .bound = &g_counter_pair_class,
                             .alignment = 1,
                             .size_of = lua_size_of<CounterPair>,
                             .construct = construct_pair,
                             .methods = kPairMethods};
LUA_REGISTER_CLASS(kPairSpec);

// ---- VectorPairTag -------------------------------------------------------------------------------

void tag_members(LuaClassBuilder& b) {
    b.add_vec2_field("point_a", offsetof(VectorPairTag, point_a))
        .add_vec2_field("point_b", offsetof(VectorPairTag, point_b))
        .field("u_value", &VectorPairTag::u_value)
        .add_fixed_text<8>("tag", offsetof(VectorPairTag, tag))
        .add_value_field<g_enum65_enum>("p_value", offsetof(VectorPairTag, p_value));
}
void construct_tag(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(VectorPairTag));
}
const LuaClassSpec kTagSpec = lua_value_class<VectorPairTag>(
    {.name = "VectorPairTag",
     .bound = &g_vector_pair_tag_class,
     .alignment = 4,
     .construct = construct_tag,
     .members = tag_members});
LUA_REGISTER_CLASS(kTagSpec);

}  // namespace
