// Layouts live in their script value (a group's own layout is pushed by reference), start as the
// record's constructor makes them and need nothing beyond freeing their storage.
#include "scene/script/layout_script.h"

#include "scene/records/interactive_desc.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_interactive_layout_class;
extern LuaBoundClass g_quat_transform_class;

namespace {

// Everything a script calls on a layout comes through here, so the layout sits at stack index 1
// and further arguments start at index 2.
InteractiveLayout* self(lua_State* L) {
    return static_cast<InteractiveLayout*>(LuaBinding::to_native(L, &g_interactive_layout_class.descriptor, 1, nullptr));
}

int position(lua_State* L) {
    float v[4];
    self(L)->position(v);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
// Pushed under a different bound class than position(), although both are four floats, so scripts
// receive two distinct value types.
int rotation(lua_State* L) {
    float q[4];
    self(L)->rotation(q);
    return g_float4_value_b_class.descriptor.push(L, &g_float4_value_b_class.descriptor, q);
}
int world_corners(lua_State* L) {
    float corners[4][2];
    self(L)->world_corners(corners);
    lua_createtable(L, 4, 0);
    for (int k = 0; k < 4; ++k) {
        g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, corners[k]);
        // lua_rawseti pops the pushed corner, which leaves the table on top again for the next
        // pass. Indices shift to Lua's base: corners[0] is stored at 1 and corners[3] at 4.
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}

// The field is a template argument because a Lua C function carries no member pointer of its own;
// each instantiation is a separate plain function. The stored byte reads back as an integer from 0
// to 255.
template <uint8_t InteractiveLayout::*Field>
int get_setting(lua_State* L) {
    lua_pushinteger(L, self(L)->*Field);
    return 1;
}
// Writes go through the layout's own setter rather than to the byte field. The full int32 is
// handed over, so how a value such as 300 is treated is decided by that setter, not here.
template <void (InteractiveLayout::*Set)(int32_t)>
int set_setting(lua_State* L) {
    InteractiveLayout* l = self(L);
    (l->*Set)(lua_check_int32(L, 2));
    return 0;
}

const LuaMethod kLayoutMethods[] = {{"position", position}, {"rotation", rotation}, {"world_corners", world_corners}};
const LuaProperty kLayoutProperties[] = {
    {"setting_a", get_setting<&InteractiveLayout::setting_a>, set_setting<&InteractiveLayout::set_setting_a>},
    {"setting_b", get_setting<&InteractiveLayout::setting_b>, set_setting<&InteractiveLayout::set_setting_b>},
    {"setting_c", get_setting<&InteractiveLayout::setting_c>, set_setting<&InteractiveLayout::set_setting_c>},
    {"setting_d", get_setting<&InteractiveLayout::setting_d>, set_setting<&InteractiveLayout::set_setting_d>},
};

// Assigns the whole transform into the layout's storage, so later changes to the script's source
// value do not reach the layout.
int set_transform_member(lua_State* L, int arg, void* field) {
    *static_cast<QuatTransform*>(field) =
        *static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, arg, nullptr));
    return 0;
}
int push_transform_member(lua_State* L, const void* field) {
    return g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, field);
}
void layout_members(LuaClassBuilder& b) {
    b.add_bool_field("enabled", offsetof(InteractiveLayout, enabled))
        .add_member("transform", &InteractiveLayout::transform, set_transform_member, push_transform_member);
}

// These are the classes whose descriptors the functions above use: the transform member, position,
// rotation and the corners, in that order. A method that pushes another bound class needs its
// entry here too.
LuaBoundClass* const kLayoutPrerequisites[] = {&g_quat_transform_class, &g_float4_value_class, &g_float4_value_b_class,
                                               &g_float2_value_class};
// Designated initializers must follow the declaration order of LuaClassSpec's fields, so a new
// entry cannot be placed freely.
const LuaClassSpec kLayoutSpec{.name = "InteractiveLayout",
                               .bound = &g_interactive_layout_class,
                               .alignment = 16,
                               .size_of = lua_size_of<InteractiveLayout>,
                               .construct = lua_construct_default<InteractiveLayout>,
                               .destruct = lua_destruct<InteractiveLayout>,
                               .methods = kLayoutMethods,
                               .properties = kLayoutProperties,
                               .members = layout_members,
                               .prerequisites = kLayoutPrerequisites};
LUA_REGISTER_CLASS(kLayoutSpec);

}  // namespace
