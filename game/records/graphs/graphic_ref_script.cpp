// Script class of a setup graph's graphic references (GraphicRef): an id with its placement.
#include "game/records/graphs/setup_graph_script.h"

LuaBoundClass g_graphic_ref_class;

namespace {

GraphicRef* graphic_ref_arg(lua_State* L, int arg) {
    return static_cast<GraphicRef*>(LuaBinding::to_native(L, &g_graphic_ref_class.descriptor, arg, nullptr));
}
// Copies all four fields (id and transform) of another reference.
int graphic_ref_copy_from(lua_State* L) {
    GraphicRef* self = graphic_ref_arg(L, 1);
    *self = *graphic_ref_arg(L, 2);
    return 0;
}
const LuaMethod kGraphicRefMethods[] = {{"copy_from", lua_writes<graphic_ref_copy_from>}};

void graphic_ref_members(LuaClassBuilder& b) {
    b.add_member("id", &GraphicRef::id, set_word32_field, push_uint32_field)
        .add_vec2_field("offset", offsetof(GraphicRef, offset))
        .field("angle", &GraphicRef::angle)
        .add_vec2_field("scale", offsetof(GraphicRef, scale));
}

const LuaClassSpec kGraphicRefSpec{.name = "GraphicRef", .bound = &g_graphic_ref_class, .alignment = 4,
                                   .methods = kGraphicRefMethods, .members = graphic_ref_members};

LUA_REGISTER_CLASS(kGraphicRefSpec);

}  // namespace
