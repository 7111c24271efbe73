/*
 * Exposes graph choices to Lua as a constructible value class, a module with the random draw, and
 * functions that work on an id table. Each function unwraps its script arguments into native
 * objects, leaves the work to GraphChoices or the table itself, and pushes the result.
 */
#include "game/state/catalogue/graph_choices_script.h"

#include <cstring>
#include <new>

#include "game/state/catalogue/graph_catalogue.h"
#include "game/sim/mask128_script.h"
#include "game/state/catalogue/graph_choices.h"

extern LuaBoundClass g_id_table_class;
extern LuaBoundClass g_lcg31_class;
LuaBoundClass g_graph_choice_class;

namespace {

IdTable* table_arg(lua_State* L, int arg) {
    return static_cast<IdTable*>(LuaBinding::to_native(L, &g_id_table_class.descriptor, arg, nullptr));
}

// random_choice(table, generator) -> a new GraphChoice drawn with the generator's state (stepped
// once), unlinked user slots included.
int random_choice(lua_State* L) {
    IdTable* table = table_arg(L, 1);
    // Points at the state inside the script's generator, so the step is kept and the next call
    // draws from the advanced state.
    int32_t* state = &lua_out_native<Lcg31>(L, g_lcg31_class, 2)->state;
    // Zeroed because a draw without candidates writes only the present flag; the script then gets
    // id 0 and code 0.
    GraphChoice c{};
    GraphChoices::pick_random(*table, c, *state, true);
    return g_graph_choice_class.descriptor.push(L, &g_graph_choice_class.descriptor, &c);
}

void choice_members(LuaClassBuilder& b) {
    b.field("id", &GraphChoice::id)
        .add_bool_field("present", offsetof(GraphChoice, present))
        .field("code", &GraphChoice::code);
}

const LuaClassSpec kChoiceSpec = lua_constructible_value_class<GraphChoice>(
    {.name = "GraphChoice",
     .bound = &g_graph_choice_class,
     .alignment = 4,
     .members = choice_members});
const LuaMethod kLibraryFunctions[] = {{"random_choice", random_choice}};
// random_choice pushes through the GraphChoice descriptor, so that class is named as a
// prerequisite of the module.
LuaBoundClass* const kLibraryFirst[] = {&g_graph_choice_class};
const LuaClassSpec kLibrarySpec{.name = "GraphCatalogue", .bound = nullptr, .module = "GraphCatalogue",
                                .module_functions = kLibraryFunctions, .prerequisites = kLibraryFirst};

LUA_REGISTER_CLASS(kChoiceSpec);
LUA_REGISTER_CLASS(kLibrarySpec);

}  // namespace

namespace GraphChoiceScript {

int choice_name(lua_State* L) {
    IdTable* table = table_arg(L, 1);
    const auto* c =
        static_cast<const GraphChoice*>(LuaBinding::to_native(L, &g_graph_choice_class.descriptor, 2, nullptr));
    const char* name = GraphChoices::find_or_default(*table, *c);
    lua_pushlstring(L, name, strnlen(name, GraphSlot::kNameBytes));
    return 1;
}
int choices(lua_State* L) {
    IdTable* table = table_arg(L, 1);
    // Omitted flags read as false, so choices(table) lists the named entries and just those slots
    // that are complete, with user slots also linked.
    return GraphChoices::push_choices(L, *table, lua_toboolean(L, 2) != 0, lua_toboolean(L, 3) != 0);
}
int has_tag(lua_State* L) {
    IdTable* table = table_arg(L, 1);
    lua_pushboolean(L, GraphChoices::has_tag(*table, check_tag_arg(L, 2)));
    return 1;
}
int named(lua_State* L) {
    // Pushes the address of the table's own member, so the table must outlive the script's use of
    // the list.
    return LuaBinding::push_object(L, &g_scripted_list_class.descriptor, &table_arg(L, 1)->named);
}

}  // namespace GraphChoiceScript
