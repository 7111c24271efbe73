// Small records of the role kernels: FloatQuad (four unset floats) and Int32Record (one integer).
#include "game/types/float_records.h"
#include "game/types/gameplay_constants.h"

LuaBoundClass g_float_quad_class;
LuaBoundClass g_int32_record_class;

namespace {

using FloatQuad = float_records::Floats<4>;
struct Int32Record {
    int32_t value;
};
static_assert(sizeof(FloatQuad) == 16 && sizeof(Int32Record) == 4);

void construct_quad(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    for (float& v : static_cast<FloatQuad*>(object)->values) v = gameplay_constants::kUnsetFloat;
}
void construct_int(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Int32Record*>(object)->value = 0;
}
void int_members(LuaClassBuilder& b) { b.add_int32_field("value", 0); }

const LuaClassSpec kFloatQuadSpec{.name = "FloatQuad",
                                  .bound = &g_float_quad_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 4,
                                  .size_of = lua_size_of<FloatQuad>,
                                  .construct = construct_quad,
                                  .members = float_records::add_members<4>,
                                  .size_method = true};
const LuaClassSpec kInt32RecordSpec{.name = "Int32Record",
                                    .bound = &g_int32_record_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 4,
                                    .size_of = lua_size_of<Int32Record>,
                                    .construct = construct_int,
                                    .members = int_members,
                                    .size_method = true};
LUA_REGISTER_CLASS(kFloatQuadSpec);
LUA_REGISTER_CLASS(kInt32RecordSpec);

}  // namespace
