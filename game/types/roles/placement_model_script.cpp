// The PlacementModel script class: kind, angle, distance, the named offsets, `place` and `offset`.
#include <cstddef>
#include <vector>

#include "game/types/roles/placement_model.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_placement_model_class;
LuaBoundClass g_placement_kind_class;

namespace {

PlacementModel* self_model(lua_State* L) { return lua_self<PlacementModel>(L, g_placement_model_class); }

PlacementPoint vec2_arg(lua_State* L, int arg) {
    const auto* v =
        static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    return {v->x, v->y};
}
void push_vec2(lua_State* L, PlacementPoint p) {
    const Float2ValueA v{p.x, p.y};
    g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
// LUA_TNONE lies below LUA_TNIL, so a missing argument and an explicit nil both count as not
// given. A script can pass nil to skip an optional argument and still give a later one.
bool given(lua_State* L, int arg) { return lua_type(L, arg) > LUA_TNIL; }

// Script arguments after the model are h, r1, r2, rc, name, a flag, s, hand, direction, then
// optional w, reference and o. This order differs from PlaceArgs, so the stack indices must be
// kept in step by hand.
int model_place(lua_State* L) {
    const PlacementModel* m = self_model(L);
    PlacementModel::PlaceArgs a{};
    a.h = float(luaL_checknumber(L, 2));
    a.r1 = float(luaL_checknumber(L, 3));
    a.r2 = float(luaL_checknumber(L, 4));
    a.rc = float(luaL_checknumber(L, 5));
    // The pointer belongs to the Lua string, which stays on the stack as an argument while place
    // uses it.
    a.name = luaL_checkstring(L, 6);
    (void)lua_toboolean(L, 7);  // read and not used
    a.s = float(luaL_checknumber(L, 8));
    // Lua truth rules apply: nil and a missing argument are false and give the mirrored placement,
    // while the number 0 is true.
    a.hand = lua_toboolean(L, 9);
    a.direction = vec2_arg(L, 10);
    if (given(L, 11)) a.w = float(luaL_checknumber(L, 11));
    if (given(L, 12)) {
        a.reference = LuaBinding::any_native(L, 12);
    }
    if (given(L, 13)) a.o = float(luaL_checknumber(L, 13));
    PlacementModel::PlaceResult r{};
    if (!m->place(a, &r)) luaL_error(L, "PlacementModel: kind %d is not a placement kind", int(m->kind));
    push_vec2(L, r.first);
    push_vec2(L, r.second);
    // The second vector is pushed even when this is false, so a script must test the third result
    // before using it.
    lua_pushboolean(L, r.has_second);
    return 3;
}

// Takes a flag, a scale and a name. A name without an offset yields (0, 0) and raises no error.
int model_offset(lua_State* L) {
    const PlacementModel* m = self_model(L);
    const bool flag = lua_toboolean(L, 2);
    const float scale = float(luaL_checknumber(L, 3));
    push_vec2(L, m->named_offset(flag, scale, luaL_checkstring(L, 4)));
    return 1;
}

int get_kind(lua_State* L) {
    const PlacementModel* m = self_model(L);
    LuaClassDescriptor* d = &g_placement_kind_class.descriptor;
    return d->push(L, d, &m->kind);
}
// Takes a PlacementKind value; kinds outside 0 .. 6 are refused and leave the model unchanged.
int set_kind(lua_State* L) {
    PlacementModel* m = self_model(L);
    // Starts out of range, so a conversion that left k unwritten would still fail the range test
    // below.
    int32_t k = -1;
    LuaClassDescriptor* d = &g_placement_kind_class.descriptor;
    if (!d->to_native(L, d, 2, &k)) luaL_argerror(L, 2, "PlacementKind expected");
    if (k < 0 || k >= kPlacementKinds) luaL_argerror(L, 2, "placement kind 0 to 6 expected");
    m->kind = k;
    return 0;
}
// Builds a new table on each read. Changing an entry of that table does not touch the model; a
// script has to assign the whole table back.
int get_offsets(lua_State* L) {
    const PlacementModel* m = self_model(L);
    lua_createtable(L, 0, m->offset_count);
    for (int32_t i = 0; i < m->offset_count; ++i) {
        push_vec2(L, m->offsets[i].value);
        lua_setfield(L, -2, m->offsets[i].name);
    }
    return 1;
}
// Replaces the full map: names missing from the new table lose their offsets, and an empty table
// clears them.
int set_offsets(lua_State* L) {
    PlacementModel* m = self_model(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<PlacementModel::OffsetItem> items;
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
        // Tested before lua_tostring, which would turn a number key into a string in place and
        // confuse lua_next.
        if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "PlacementModel.offsets: names must be strings");
        // The name pointers stay valid until the copy below because the table at index 2 still
        // holds the keys.
        items.push_back({lua_tostring(L, -2), vec2_arg(L, lua_gettop(L))});
        // Drops the value and keeps the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
    }
    if (!m->set_offsets(items.data(), int32_t(items.size())))
        luaL_error(L, "PlacementModel.offsets: at most %d names of up to 31 characters", int(kPlacementMaxNames));
    return 0;
}

// These two are bound by offset, with no range check of their own. The angle is in degrees, since
// place converts it to radians; distance goes to the kind's range rule.
void model_members(LuaClassBuilder& b) {
    b.add_float_field("angle", int32_t(offsetof(PlacementModel, angle)));
    b.add_float_field("distance", int32_t(offsetof(PlacementModel, distance)));
}

const LuaMethod kModelMethods[] = {{"place", model_place}, {"offset", model_offset}};
// kind and offsets go through functions because their values must be checked before they reach the
// model.
const LuaProperty kModelProperties[] = {{"kind", get_kind, set_kind}, {"offsets", get_offsets, set_offsets}};
// The kinds' names are game content; these stand in for them.
const LuaEnumValue kPlacementKindValues[] = {{"kind_0", 0}, {"kind_1", 1}, {"kind_2", 2}, {"kind_3", 3},
                                             {"kind_4", 4}, {"kind_5", 5}, {"kind_6", 6}};
// The default value, 0, agrees with the initial kind of a new PlacementModel.
const LuaClassSpec kPlacementKindSpec{.name = "PlacementKind", .bound = &g_placement_kind_class,
                                      .storage = kLuaStorageEnum, .alignment = 4,
                                      .enum_values = kPlacementKindValues, .enum_default = &kPlacementKindValues[0]};
LUA_REGISTER_CLASS(kPlacementKindSpec);

// The model's methods and properties convert values through these two classes.
LuaBoundClass* const kModelPrerequisites[] = {&g_float2_value_class, &g_placement_kind_class};

const LuaClassSpec kPlacementModelSpec{.name = "PlacementModel",
                                       .bound = &g_placement_model_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 8,
                                       .size_of = lua_size_of<PlacementModel>,
                                       .construct = lua_construct_default<PlacementModel>,
                                       .destruct = lua_destruct<PlacementModel>,
                                       .methods = kModelMethods,
                                       .properties = kModelProperties,
                                       .members = model_members,
                                       .prerequisites = kModelPrerequisites};
LUA_REGISTER_CLASS(kPlacementModelSpec);

}  // namespace
