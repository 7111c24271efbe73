// The script class of graphic items as the vector renderer's functions take them: the id,
// flags and category mask of an item; items made by scripts carry no data.
#include <cstddef>

#include "script/binding/lua_class.h"
#include "vector/graphics/graphic_item.h"

LuaBoundClass g_graphic_item_class;

namespace {

void graphic_item_members(LuaClassBuilder& b) {
    b.add_int32_field("id", offsetof(GraphicItem, id))
        .add_uint8_field("flags", offsetof(GraphicItem, flags))
        .add_uint32_field("category_mask", offsetof(GraphicItem, category_mask));
}

const LuaClassSpec kGraphicItemSpec{.name = "GraphicItem",
                                    .bound = &g_graphic_item_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<GraphicItem>,
                                    .construct = lua_construct_default<GraphicItem>,
                                    .destruct = lua_destruct<GraphicItem>,
                                    .members = graphic_item_members};
LUA_REGISTER_CLASS(kGraphicItemSpec);

}  // namespace
