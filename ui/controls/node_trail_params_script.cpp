// Script value classes of the node-trail components: NodeIndexSet (eight joint indices) and
// NodeTrailParams (four height thresholds and the orientation scale; the step and the snap flag
// are written by the trail jobs and not visible to scripts). They are the interface layer's two
// small values with names of their own: an index set is a Short8 (its joints are the eight
// values) and the parameters are a Float5 (the thresholds and the scale are its five floats), so
// both classes derive from those.
#include <new>

#include "script/binding/lua_class.h"
#include "ui/controls/node_trail_params.h"
#include "ui/controls/rating_tables.h"

static_assert(sizeof(NodeIndexSet) == sizeof(Short8) && offsetof(NodeIndexSet, joints) == offsetof(Short8, values));
static_assert(offsetof(NodeTrailParams, height_threshold) == offsetof(Float5, values) &&
              offsetof(NodeTrailParams, orientation_scale) == offsetof(Float5, values) + 16);

LuaBoundClass g_node_index_set_class;
LuaBoundClass g_node_trail_params_class;

namespace {


const char* const kJointNames[8] = {"joint_0", "joint_1", "joint_2", "joint_3",
                                    "joint_4", "joint_5", "joint_6", "joint_7"};
void index_members(LuaClassBuilder& b) {
    for (int k = 0; k < 8; ++k)
        b.add_member(kJointNames[k], static_cast<int32_t>(offsetof(NodeIndexSet, joints) + 2 * k), set_int16_field, push_int16_field);
}

const char* const kHeightNames[4] = {"height_0", "height_1", "height_2", "height_3"};
void params_members(LuaClassBuilder& b) {
    for (int k = 0; k < 4; ++k)
        b.add_float_field(kHeightNames[k], static_cast<int32_t>(offsetof(NodeTrailParams, height_threshold) + 4 * k));
    b.field("orientation_scale", &NodeTrailParams::orientation_scale);
}

NodeTrailParams default_params() {
    NodeTrailParams p{};
    for (float& h : p.height_threshold) h = 0.15f;
    p.orientation_scale = 1.0f;
    return p;
}
void construct_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) NodeTrailParams(default_params());
}
void init_params(uintptr_t, void* object) { new (object) NodeTrailParams(default_params()); }

const LuaClassSpec kIndexSpec = lua_constructible_value_class<NodeIndexSet>(
    {.name = "NodeIndexSet",
     .bound = &g_node_index_set_class,
     .base = &g_short8_class,
     .alignment = 2,
     .members = index_members});
const LuaClassSpec kParamsSpec = lua_value_class<NodeTrailParams>(
    {.name = "NodeTrailParams",
     .bound = &g_node_trail_params_class,
     .base = &g_float5_class,
     .alignment = 4,
     .construct = construct_params,
     .init_default = init_params,
     .members = params_members});

LUA_REGISTER_CLASS(kIndexSpec);
LUA_REGISTER_CLASS(kParamsSpec);

}  // namespace
