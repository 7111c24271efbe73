// The 16-byte value pair and its list of eight: construction and script classes.
#include "game/sim/plan/value_pair16.h"

#include "script/binding/lua_class.h"

// Fills a fixed list with eight pairs and gives scripts two classes, one for the pair and one for
// the list. Scripts walk a list through iterate, which hands list_step to the shared index
// iteration; each step returns the next index with one pair, until nil ends the walk. The list's
// count decides how far a walk goes: construct leaves it at 8, destruction sets it back to 0.
void ValuePair16List8::construct() {
    count = 0;
    capacity = 8;
    reserved = 0;
    // Both 8-byte members fully -1, so that an unset entry reads -1 in each.
    while (count < capacity) items[count++] = {-1, -1};
}

LuaBoundClass g_value_pair16_class;
LuaBoundClass g_value_pair16_list8_class;

namespace {

void pair_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("first", offsetof(ValuePair16, first))
        .add_tick_field_readonly("second", offsetof(ValuePair16, second));
}

ValuePair16List8* list_self(lua_State* L) { return lua_self<ValuePair16List8>(L, g_value_pair16_list8_class); }
int list_step(lua_State* L) {
    ValuePair16List8* l = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The index doubles as the loop state: 0 yields 1 and items[0], 7 yields 8 and items[7], and 8
    // yields nil. The fixed 8 guards the array even if count holds more.
    if (i < 0 || i >= l->count || i >= 8) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    g_value_pair16_class.descriptor.push(L, &g_value_pair16_class.descriptor, &l->items[i]);
    return 2;
}
int list_iterate(lua_State* L) {
    list_self(L);
    return lua_index_iteration(L, list_step);
}
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ValuePair16List8*>(object)->construct();
}
void destroy_list(LuaClassDescriptor*, void* object) { static_cast<ValuePair16List8*>(object)->count = 0; }

constexpr LuaMethod kListMethods[] = {{"iterate", list_iterate}};
// list_step pushes entries through the pair class's descriptor, so the list class names that class
// as its prerequisite.
LuaBoundClass* const kListPrerequisites[] = {&g_value_pair16_class};

const LuaClassSpec kPairSpec = lua_value_class<ValuePair16>(
    {.name = "ValuePair16", .bound = &g_value_pair16_class, .alignment = 8, .members = pair_members,
     .size_method = true});
const LuaClassSpec kListSpec{.name = "ValuePair16List8", .bound = &g_value_pair16_list8_class,
                             .storage = kLuaStorageObject, .alignment = 16, .size_of = lua_size_of<ValuePair16List8>,
                             .construct = construct_list, .destruct = destroy_list, .methods = kListMethods,
                             .prerequisites = kListPrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kPairSpec);
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
