#include "records/layouts/small_int_members.h"

#include <cstring>

#include "records/layouts/counted_arrays.h"

// ---- the six-integer record class ----------------------------------------------------------

namespace {

LuaBoundClass g_int6_record_class;

void construct_int6(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Int6Record*>(object)->init();
}

void int6_members(LuaClassBuilder& b) {
    // Added third to sixth, then first and second.
    b.add_int32_field("third", 8)
        .add_int32_field("fourth", 12)
        .add_int32_field("fifth", 16)
        .add_int32_field("sixth", 20)
        .add_int32_field("first", 0)
        .add_int32_field("second", 4);
}

const LuaClassSpec kInt6RecordSpec = lua_value_class<Int6Record>(
    {.name = "Int6Record",
     .bound = &g_int6_record_class,
     .alignment = 4,
     .construct = construct_int6,
     .members = int6_members});
LUA_REGISTER_CLASS(kInt6RecordSpec);

}  // namespace
