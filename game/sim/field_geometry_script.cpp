// The script class of the 224-byte field-geometry component: its outline, set from a table of
// coordinates, and the span, position and band cap floats as members.
#include <cstring>
#include <new>
#include <vector>

#include "game/sim/field_geometry.h"
#include "script/binding/lua_class.h"

// Binds the field-geometry component to Lua, with the outline set as a whole from a coordinate
// table and three floats exposed by byte offset. Construction zeroes the block and initialises the
// outline; destruction releases the outline's points.
LuaBoundClass g_field_geometry_class;

// The table argument must be a positive stack index, since the reads below push values and would
// shift a negative one.
void field_outline_from_table(lua_State* L, int table, Polygon2* outline) {
    luaL_checktype(L, table, LUA_TTABLE);
    // Halving drops an odd last number: 7 elements give 3 points.
    const int32_t n = static_cast<int32_t>(lua_objlen(L, table)) / 2;
    std::vector<Point2> points;
    points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Lua tables count from 1, so point 0 is elements 1 and 2 and point 1 is elements 3 and 4.
        lua_rawgeti(L, table, 2 * i + 1);
        lua_rawgeti(L, table, 2 * i + 2);
        // lua_isnumber also accepts strings that convert to numbers.
        if (!lua_isnumber(L, -2) || !lua_isnumber(L, -1))
            luaL_argerror(L, table, lua_pushfstring(L, "coordinates expected, element %d is not a number",
                                                    !lua_isnumber(L, -2) ? 2 * i + 1 : 2 * i + 2));
        points.push_back(Point2{static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1))});
        lua_pop(L, 2);
    }
    // Reached only once each pair has been read, so a bad element leaves the previous outline as
    // it was.
    outline->set_points(Span8{static_cast<int64_t>(points.size()), points.data()});
}

namespace {

FieldGeometry* geometry_self(lua_State* L) { return lua_self<FieldGeometry>(L, g_field_geometry_class); }

// set_outline({x1, z1, x2, z2, ...}): the convex outline, counter-clockwise in (x, z).
int geometry_set_outline(lua_State* L) {
    field_outline_from_table(L, 2, &geometry_self(L)->outline);
    return 0;
}
// outline_points(): the number of outline points kept.
int geometry_outline_points(lua_State* L) {
    lua_pushinteger(L, geometry_self(L)->outline.point_count());
    return 1;
}

// Float indices become byte offsets: 44, 46 and 50 give 176, 184 and 200, all within the 224
// bytes.
void geometry_members(LuaClassBuilder& b) {
    b.add_float_field("span", FieldGeometry::kSpanFloat * 4);
    b.add_float_field("position", FieldGeometry::kPositionFloat * 4);
    b.add_float_field("band_cap", FieldGeometry::kBandCapFloat * 4);
}
void geometry_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* g = static_cast<FieldGeometry*>(object);
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    // Must follow the memset, which would wipe whatever init sets up.
    g->outline.init();
}
void geometry_destruct(LuaClassDescriptor*, void* object) { static_cast<FieldGeometry*>(object)->outline.release(); }

const LuaMethod kGeometryMethods[] = {{"set_outline", geometry_set_outline}, {"outline_points", geometry_outline_points}};
const LuaClassSpec kFieldGeometrySpec{.name = "Component224",
                                      .bound = &g_field_geometry_class,
                                      .alignment = 16,
                                      .size_of = lua_size_of<FieldGeometry>,
                                      .construct = geometry_construct,
                                      .destruct = geometry_destruct,
                                      .methods = kGeometryMethods,
                                      .members = geometry_members,
                                      .size_method = true};
LUA_REGISTER_CLASS(kFieldGeometrySpec);

}  // namespace
