// The script class of the 224-byte field-geometry component: the convex outline first, then the
// span (the distance scale of the pitch ends), the position and the cap of the band distance.
#include <cstdint>
#include <cstring>

#include "script/binding/lua_class.h"

LuaBoundClass g_field_geometry_class;

namespace {

struct FieldGeometryBytes {
    uint8_t bytes[224];
};
constexpr int32_t kSpanOffset = 44 * 4, kPositionOffset = 46 * 4, kBandCapOffset = 50 * 4;

void geometry_members(LuaClassBuilder& b) {
    b.add_float_field("span", kSpanOffset);
    b.add_float_field("position", kPositionOffset);
    b.add_float_field("band_cap", kBandCapOffset);
}
void geometry_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(FieldGeometryBytes));
}
const LuaClassSpec kFieldGeometrySpec{.name = "Component224",
                                      .bound = &g_field_geometry_class,
                                      .alignment = 16,
                                      .size_of = lua_size_of<FieldGeometryBytes>,
                                      .construct = geometry_construct,
                                      .init_default = [](uintptr_t, void* o) { std::memset(o, 0, 224); },
                                      .value_size = 224,
                                      .members = geometry_members,
                                      .size_method = true};
LUA_REGISTER_CLASS(kFieldGeometrySpec);

}  // namespace
