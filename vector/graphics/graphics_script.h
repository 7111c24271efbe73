#pragma once
// The script classes of graphics, for the modules that push or take their objects.
#include "script/binding/lua_class.h"

struct GraphicItem;
class GraphicStore;
class GraphicTable;

extern LuaBoundClass g_graphic_item_class;
extern LuaBoundClass g_graphic_data_class;
extern LuaBoundClass g_graphic_table_class;
extern LuaBoundClass g_graphic_store_class;
extern LuaBoundClass g_graphic_template_kind_enum;
extern LuaBoundClass g_vector_id_map_class;
// Views of the graphic sets inside game records, one class per size.
extern LuaBoundClass g_graphic_set2_class;
extern LuaBoundClass g_graphic_set19_class;
extern LuaBoundClass g_graphic_set25_class;
extern LuaBoundClass g_graphic_set666_class;

// Items, stores and tables owned by the engine, pushed by reference (null pushes nil).
int push_graphic_item(lua_State* L, const GraphicItem* item);
int push_graphic_store(lua_State* L, const GraphicStore* store);
int push_graphic_table(lua_State* L, const GraphicTable* table);
GraphicItem* check_graphic_item(lua_State* L, int arg);
GraphicStore* check_graphic_store(lua_State* L, int arg);
