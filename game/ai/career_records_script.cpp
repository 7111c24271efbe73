// Script classes of the two small career records.
#include <cstddef>

#include "game/ai/career_records.h"

// Exposes two plain structs of an id and a number to Lua: one member template serves both class
// specs, and each spec is tied to its bound-class object defined here, which the header declares
// extern for other code.
LuaBoundClass g_career_record_a_class;
LuaBoundClass g_career_record_b_class;

namespace {

// Works for a record type only if it has members called id and number; otherwise instantiating it
// in a spec fails to compile.
template <typename R>
void record_members(LuaClassBuilder& b) {
    // Bound with field rather than field_readonly, so scripts can assign both values.
    b.field("id", &R::id).field("number", &R::number);
}

// Default construction runs the struct's member initializers, so a new record starts with id 0 and
// number 0.
const LuaClassSpec kRecordAClass{.name = "CareerRecordA",
                                 .bound = &g_career_record_a_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<CareerRecordA>,
                                 .construct = lua_construct_default<CareerRecordA>,
                                 .destruct = lua_destruct<CareerRecordA>,
                                 .members = record_members<CareerRecordA>};
LUA_REGISTER_CLASS(kRecordAClass);
const LuaClassSpec kRecordBClass{.name = "CareerRecordB",
                                 .bound = &g_career_record_b_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<CareerRecordB>,
                                 .construct = lua_construct_default<CareerRecordB>,
                                 .destruct = lua_destruct<CareerRecordB>,
                                 .members = record_members<CareerRecordB>};
LUA_REGISTER_CLASS(kRecordBClass);

}  // namespace
