/*
 * Gives scene lights and an eight-colour set their behaviour and exposes both to Lua. A light's
 * direction is derived from yaw and pitch, so a change to either angle goes through a setter that
 * rebuilds it, while plain tuning values are bound as raw fields. The Lua functions recover the
 * native object, call its method and push the result; a light taken from a light list is held by a
 * reference during the push. Colours pass as three-byte values, and colour indices are checked
 * before they select one.
 */
#include "script/modules/lights.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "game/records/slot_index_byte.h"
#include "objects/core/fw_object.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

Light* Light::create(int32_t kind) {
    auto* l = new Light();
    l->kind = kind;
    l->add_ref();  // the creator's reference
    return l;
}

// Turns two angles in degrees into a unit vector: yaw swings from +z towards +x, pitch lifts
// towards +y. (0, 0) gives (0, 0, 1), yaw 90 gives (1, 0, 0) and pitch 90 gives (0, 1, 0), up to
// rounding.
void Light::update_direction(float yaw_degrees, float pitch_degrees) {
    const float x = yaw_degrees * kDegToRad, p = pitch_degrees * kDegToRad;
    const float d[4] = {std::sin(x) * std::cos(p), std::sin(p), std::cos(x) * std::cos(p), 0.0f};
    set_direction(d);
}
// Stores the remainder but builds the direction from x as given, which is the same angle. fmod
// keeps the sign: 450 is stored as 90, -370 as -10.
void Light::set_yaw(float x) {
    yaw = std::fmod(x, kFullTurn);
    update_direction(x, pitch);
}
// Not limited to 90 degrees: at pitch 100 the cosine turns negative and the horizontal part of the
// direction flips.
void Light::set_pitch(float x) {
    pitch = std::fmod(x, kFullTurn);
    update_direction(yaw, x);
}
// Written so that NaN, which fails the comparison, also gives the minimum.
void Light::set_extent(float x) { extent = x > kMinExtent ? x : kMinExtent; }

// The light is left out when its kind equals the number worked out here: kind 2 in passes 1 and 2,
// kind 1 in the others. Other kinds pass this test everywhere. A brightness of zero, below zero or
// NaN also rules the light out.
bool Light::affects_pass(int32_t pass) const {
    const int32_t expected = (pass == 1 || pass == 2) ? 2 : 1;
    return kind != expected && enabled && brightness > 0.0f;
}

void Light::copy_from(Light* source) {
    if (!source) return;
    // This reference keeps the source alive until its last field is read; the matching release
    // must stay at the end.
    source->add_ref();
    // The test looks at this light: without a resource of its own it takes none from the source.
    // kind is not copied either.
    if (resource != kNoResource) set_resource(source->resource);
    name_assign(name, source->name);
    std::memcpy(vectors, source->vectors, sizeof vectors);
    yaw = source->yaw, pitch = source->pitch;
    scale_a = source->scale_a, scale_b = source->scale_b;
    colour = source->colour;
    brightness = source->brightness;
    extent = source->extent;
    exponent = source->exponent;
    enabled = source->enabled;
    flag_a = source->flag_a, flag_b = source->flag_b, flag_c = source->flag_c;
    source->release();
}

// Components stay in byte units, so white gives (255, 255, 255, 0), not ones.
void ColourSet::selected_vector(float out[4]) const {
    const Colour24 c = selected_colour();
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = 0.0f;
}

// ---- Script classes ----
LuaBoundClass g_colour24_class;
LuaBoundClass g_colour_set_class;
LuaBoundClass g_light_class;
LuaBoundClass g_light_list_class;

namespace {

int push_colour(lua_State* L, const Colour24& c) { return g_colour24_class.descriptor.push(L, &g_colour24_class.descriptor, &c); }
Colour24 colour_arg(lua_State* L, int arg) {
    Colour24 c;  // white until converted
    g_colour24_class.descriptor.to_native(L, &g_colour24_class.descriptor, arg, &c);
    return c;
}
// Starts from white and overwrites the components that are given, so (10, nil, 0) makes (10, 255,
// 0). first is the stack index of the red argument.
void construct_colour(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* c = new (object) Colour24();
    auto byte = [&](int arg, uint8_t* out) {
        if (lua_isnoneornil(L, arg)) return;
        const lua_Integer v = luaL_checkinteger(L, arg);
        // Checked before the narrowing cast, which would turn 256 into 0.
        luaL_argcheck(L, v >= 0 && v <= 255, arg, "0 to 255 expected");
        *out = static_cast<uint8_t>(v);
    };
    byte(first, &c->r);
    byte(first + 1, &c->g);
    byte(first + 2, &c->b);
}
void colour_members(LuaClassBuilder& b) { b.add_uint8_field("r", 0).add_uint8_field("g", 1).add_uint8_field("b", 2); }

// ---- ColourSet ----
ColourSet* set_self(lua_State* L) { return lua_self<ColourSet>(L, g_colour_set_class); }
// One function is made for each colour because a property entry takes a plain function pointer. K
// counts from 0, so colour_1 is K = 0.
template <int K>
int get_colour_k(lua_State* L) {
    return push_colour(L, set_self(L)->colours[K]);
}
template <int K>
int set_colour_k(lua_State* L) {
    ColourSet* s = set_self(L);
    s->colours[K] = colour_arg(L, 2);
    return 0;
}
// Checks the self argument and does no more; the colours are stored inside the set itself.
int set_release(lua_State* L) {
    set_self(L);
    return 0;
}
int set_current(lua_State* L) { return push_colour(L, set_self(L)->selected_colour()); }
int set_current_vector(lua_State* L) {
    Float4ValueA v;
    set_self(L)->selected_vector(&v.x);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int set_count(lua_State* L) {
    set_self(L);
    lua_pushinteger(L, 8);
    return 1;
}
// Colour indices go through the one-byte slot index class; a byte past the eight colours is refused.
uint8_t colour_index_arg(lua_State* L, int arg) {
    const uint8_t i = lua_check_slot_index_byte(L, arg);
    // Indices count from 0 here, so 0 names colour_1. Without this check 8 to 255 would read past
    // the array in colour_at.
    luaL_argcheck(L, i <= 7, arg, "colour index 0 to 7 expected");
    return i;
}
int set_colour_at(lua_State* L) {
    ColourSet* s = set_self(L);
    return push_colour(L, s->colours[colour_index_arg(L, 2)]);
}
// Uses the same check as colour_at, so a script cannot store more than 7.
int set_selected(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = colour_index_arg(L, arg);
    return 0;
}
int push_selected(lua_State* L, const void* field) {
    return g_slot_index_byte_class.descriptor.push(L, &g_slot_index_byte_class.descriptor, field);
}
void colour_set_members(LuaClassBuilder& b) {
    b.field("float_a", &ColourSet::float_a)
        .field("int_a", &ColourSet::int_a)
        .add_member("selected", &ColourSet::selected, set_selected, push_selected)
        .field("float_b", &ColourSet::float_b);
}

// ---- Light ----
Light* light_self(lua_State* L) { return lua_self<Light>(L, g_light_class); }
int push_light(lua_State* L, LightBase* l) {
    if (!l) {
        lua_pushnil(L);
        return 1;
    }
    const FwPtr<LightBase> held(l);  // held for the push, and given back also when it raises
    // The cast to Light is unchecked, so every light that gets here must really be a Light.
    LuaBinding::push_object(L, &g_light_class.descriptor, static_cast<Light*>(l));
    return 1;
}
int light_copy_from(lua_State* L) {
    Light* l = light_self(L);
    l->copy_from(static_cast<Light*>(LuaBinding::to_native(L, &g_light_class.descriptor, 2, nullptr)));
    return 0;
}
// Returns the stored remainder, so a script that sets 450 reads back 90.
int light_get_yaw(lua_State* L) {
    lua_pushnumber(L, light_self(L)->yaw);
    return 1;
}
int light_set_yaw(lua_State* L) {
    light_self(L)->set_yaw(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int light_get_pitch(lua_State* L) {
    lua_pushnumber(L, light_self(L)->pitch);
    return 1;
}
int light_set_pitch(lua_State* L) {
    light_self(L)->set_pitch(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int light_get_extent(lua_State* L) {
    lua_pushnumber(L, light_self(L)->extent);
    return 1;
}
int light_set_extent(lua_State* L) {
    light_self(L)->set_extent(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
// yaw, pitch and extent are properties instead, because writing them raw would skip the direction
// update and the minimum.
void light_members(LuaClassBuilder& b) {
    b.add_bool_field("enabled", offsetof(Light, enabled))
        .add_bool_field("flag_c", offsetof(Light, flag_c))
        .add_bool_field("flag_b", offsetof(Light, flag_b))
        .add_value_field<g_colour24_class>("colour", offsetof(Light, colour))
        .field("brightness", &Light::brightness)
        .field("scale_a", &Light::scale_a)
        .field("scale_b", &Light::scale_b)
        .field("exponent", &Light::exponent)
        .add_bool_field("flag_a", offsetof(Light, flag_a));
}

// ---- LightList ----
LightList* list_self(lua_State* L) { return lua_self<LightList>(L, g_light_list_class); }
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
int list_primary(lua_State* L) { return push_light(L, list_self(L)->primary); }
int list_has_room(lua_State* L) {
    lua_pushboolean(L, list_self(L)->count < LightList::kCapacity);
    return 1;
}
// Counts from 1 like Lua. With three lights, at(1) gives lights[0] and at(4) gives nil; an index
// out of range is no error.
int list_at(lua_State* L) {
    LightList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > list->count) {
        lua_pushnil(L);
        return 1;
    }
    return push_light(L, list->lights[i - 1]);
}

const LuaProperty kColourSetProperties[] = {
    {"colour_1", get_colour_k<0>, set_colour_k<0>}, {"colour_2", get_colour_k<1>, set_colour_k<1>},
    {"colour_3", get_colour_k<2>, set_colour_k<2>}, {"colour_4", get_colour_k<3>, set_colour_k<3>},
    {"colour_5", get_colour_k<4>, set_colour_k<4>}, {"colour_6", get_colour_k<5>, set_colour_k<5>},
    {"colour_7", get_colour_k<6>, set_colour_k<6>}, {"colour_8", get_colour_k<7>, set_colour_k<7>}};
const LuaMethod kColourSetMethods[] = {{"release", set_release},       {"current", set_current},
                                       {"current_vector", set_current_vector}, {"colour_count", set_count},
                                       {"colour_at", set_colour_at}};
const LuaMethod kLightMethods[] = {{"copy_from", light_copy_from}};
const LuaProperty kLightProperties[] = {{"yaw", light_get_yaw, light_set_yaw},
                                        {"pitch", light_get_pitch, light_set_pitch},
                                        {"extent", light_get_extent, light_set_extent}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
const LuaMethod kListMethods[] = {{"primary", list_primary}, {"has_room", list_has_room}, {"at", list_at}};
// Shared by ColourSet and Light: both expose colours, and ColourSet also pushes the four-float
// vector.
LuaBoundClass* const kColourPrerequisites[] = {&g_colour24_class, &g_float4_value_class};
LuaBoundClass* const kListPrerequisites[] = {&g_light_class};

const LuaClassSpec kColourSpec = lua_value_class<Colour24>(
    {.name = "Colour24",
     .bound = &g_colour24_class,
     .alignment = 1,
     .construct = construct_colour,
     .ctor_arg_count = 3,
     .members = colour_members});
const LuaClassSpec kColourSetSpec{.name = "ColourSet",
                                  .bound = &g_colour_set_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<ColourSet>,
                                  .construct = lua_construct_default<ColourSet>,
                                  .trivial = true,
                                  .methods = kColourSetMethods,
                                  .properties = kColourSetProperties,
                                  .members = colour_set_members,
                                  .prerequisites = kColourPrerequisites};
// There is no construct hook here, unlike for Colour24 and ColourSet: scripts are handed existing
// lights, for example by a list's at or primary.
const LuaClassSpec kLightSpec{.name = "Light",
                              .bound = &g_light_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .methods = kLightMethods,
                              .properties = kLightProperties,
                              .members = light_members,
                              .prerequisites = kColourPrerequisites};
const LuaClassSpec kListSpec{.name = "LightList",
                             .bound = &g_light_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kColourSpec);
LUA_REGISTER_CLASS(kColourSetSpec);
LUA_REGISTER_CLASS(kLightSpec);
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
