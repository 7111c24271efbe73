// The step table's script class: two lookups and the two bounding keys. Tables reach scripts
// from other modules; scripts cannot create one.
#include "game/data/step_table.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_step_table_class;

namespace {

const StepTable* self(lua_State* L) { return lua_self<StepTable>(L, g_step_table_class); }
int16_t check_i16(lua_State* L, int arg) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))));
}

// The name of the step the value falls in; nil for a table of fewer than two steps.
int lookup(lua_State* L) {
    const StepTable* t = self(L);
    NameHandle* name = t->lookup(check_i16(L, 2));
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}
int index_for(lua_State* L) {
    const StepTable* t = self(L);
    lua_pushinteger(L, t->index_for(check_i16(L, 2)));
    return 1;
}
// Bounds of a table that has no steps read as 0.
int last_key(lua_State* L) {
    const StepTable* t = self(L);
    lua_pushinteger(L, t->count() > 0 ? t->last_key() : 0);
    return 1;
}
int first_key(lua_State* L) {
    const StepTable* t = self(L);
    lua_pushinteger(L, t->count() > 0 ? t->first_key() : 0);
    return 1;
}

const LuaMethod kMethods[] = {{"lookup", lookup}, {"index_for", index_for}};
const LuaProperty kProperties[] = {{"last_key", last_key, nullptr}, {"first_key", first_key, nullptr}};
const LuaClassSpec kStepTableSpec{.name = "StepTable",
                                  .bound = &g_step_table_class,
                                  .alignment = 8,
                                  .methods = kMethods,
                                  .properties = kProperties};
LUA_REGISTER_CLASS(kStepTableSpec);

}  // namespace
