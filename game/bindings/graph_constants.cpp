// The four numbers that describe the graph catalogue's id ranges, set in the scripts' namespace:
// no graph, the first user graph id, the number of user graph slots and the first id past them.
#include "game/bindings/graph_constants.h"

#include "game/records/graphs/graph_library.h"
#include "script/binding/lua_class.h"

static_assert(kFirstUserGraphId == GraphLibrary::kFirstUserId && kUserGraphCapacity == GraphLibrary::kCapacity);

void graph_constants_register(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    const int table = lua_gettop(L);
    const LuaConstant constants[] = {{"no_graph_id", kNoGraphId},
                                     {"first_user_graph_id", kFirstUserGraphId},
                                     {"user_graph_capacity", kUserGraphCapacity},
                                     {"user_graph_id_end", kUserGraphIdEnd}};
    for (const LuaConstant& c : constants) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, table, c.name);
    }
}

static int32_t s_graph_constants_slot = 0;
static const LuaClassRegistration s_graph_constants_registration(&graph_constants_register, &s_graph_constants_slot);
