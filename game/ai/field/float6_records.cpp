/*
 * Exposes Float6 and its holder AiRecordValue to Lua. The accessors of Float6 are templates over
 * the element index, so one getter and one setter serve all six properties, and the holder hands
 * out its record through Float6's bound class. The two specs are only defined here; another file
 * registers them.
 */
#include "game/ai/field/float6_records.h"

#include <cstddef>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"


namespace {

// Float6: a plain value with six number properties and an indexed read.
Float6* float6_self(lua_State* L) { return lua_self<Float6>(L, g_float6_class); }
template <int I>
int float6_get(lua_State* L) {
    lua_pushnumber(L, float6_self(L)->values[I]);
    return 1;
}
// Argument 1 is the object and 2 the new value. Lua's number is narrowed to float, so a value read
// back may differ slightly from the one written.
template <int I>
int float6_set(lua_State* L) {
    Float6* v = float6_self(L);
    v->values[I] = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
// Counts from 0 while the property names count from 1: `at(0)` reads value_1 and `at(5)` reads
// value_6.
int float6_at(lua_State* L) {
    Float6* v = float6_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Tested on the full lua_Integer before indexing, so a huge or negative index is refused and
    // never wraps into range.
    luaL_argcheck(L, i >= 0 && i < 6, 2, "index outside 0 to 5");
    lua_pushnumber(L, v->values[i]);
    return 1;
}
const LuaProperty kFloat6Properties[] = {{"value_1", float6_get<0>, float6_set<0>}, {"value_2", float6_get<1>, float6_set<1>},
                                         {"value_3", float6_get<2>, float6_set<2>}, {"value_4", float6_get<3>, float6_set<3>},
                                         {"value_5", float6_get<4>, float6_set<4>}, {"value_6", float6_get<5>, float6_set<5>}};
const LuaMethod kFloat6Methods[] = {{"at", float6_at}};

// AiRecordValue: its `record` member is converted and pushed through Float6's class.
void ai_record_members(LuaClassBuilder& b) { b.add_value_field<g_float6_class>("record", offsetof(AiRecordValue, record)); }
// The `record` member needs Float6's class to be ready first.
LuaBoundClass* const kAiRecordPrerequisites[] = {&g_float6_class};

}  // namespace

// constinit guarantees that the spec is complete before dynamic initialisation begins, so a
// registration in another file can use it whatever the link order.
constinit const LuaClassSpec kFloat6Spec = lua_constructible_value_class<Float6>(
    {.name = "Float6",
     .bound = &g_float6_class,
     .alignment = 4,
     .value_size = sizeof(Float6),
     .methods = kFloat6Methods,
     .properties = kFloat6Properties});
constinit const LuaClassSpec kAiRecordValueSpec{.name = "AiRecordValue",
                                                .bound = &g_ai_record_value_class,
                                                .alignment = 4,
                                                .size_of = lua_size_of<AiRecordValue>,
                                                .construct = lua_construct_default<AiRecordValue>,
                                                .members = ai_record_members,
                                                .prerequisites = kAiRecordPrerequisites,
                                                .size_method = true};
