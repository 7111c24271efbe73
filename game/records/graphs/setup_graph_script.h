#pragma once
// Script classes of setup graphs: SetupGraph with the setup option enumerations, SetupGraphHolder,
// SetupGroup with its three enumerations, and the classes their methods take and return
// (SetupItem, GraphicRef, the interactive-object description; a group's layout is the scene's
// InteractiveLayout class). Each class is registered in a file of its own.
//
// Ownership: graph nodes live on the engine heap. A script value of a node either refers to a
// node a graph owns or owns the node itself; handing an owned node to a graph passes ownership
// (the value then refers to the graph's node), a node already held by a graph is refused, and
// removing a node through a script hands it to the script value passed.
#include "game/records/graphs/setup_graph.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_setup_graph_class;
extern LuaBoundClass g_setup_graph_holder_class;
extern LuaBoundClass g_setup_group_class;
extern LuaBoundClass g_setup_item_class;
extern LuaBoundClass g_graphic_ref_class;
extern LuaBoundClass g_interactive_desc_class;
extern LuaBoundClass g_setup_group_choice_a_enum;
extern LuaBoundClass g_setup_group_choice_b_enum;
extern LuaBoundClass g_setup_group_level_enum;
extern LuaBoundClass g_setup_item_kind_enum;
extern LuaBoundClass g_setup_option_a_enum;
extern LuaBoundClass g_setup_option_b_enum;
extern LuaBoundClass g_setup_option_c_enum;
extern LuaBoundClass g_setup_option_d_enum;
extern LuaBoundClass g_setup_option_e_enum;
extern LuaBoundClass g_setup_style_enum;
extern LuaBoundClass g_setup_selection_enum;

// The graph at arg (a SetupGraph value); a script error names the class otherwise.
SetupGraph* check_setup_graph(lua_State* L, int arg);
// The bytes of a byte-buffer argument (a user-file byte buffer or an owned buffer).
RecordBlob check_byte_buffer(lua_State* L, int arg);

// Fills a group from a table with named keys: name, index, choice_a, choice_b, level_a,
// level_b (enumeration values) and flag (boolean). Missing keys leave the member as it is,
// except flag, which a missing key clears.
void setup_group_from_table(lua_State* L, int table, SetupGroup& group);
