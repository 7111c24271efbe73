// Script class of the setup-graph holder (SetupGraphHolder): a value that owns one graph and
// gives it to scripts by reference.
#include "game/records/graphs/setup_graph_script.h"

#include "game/records/graphs/setup_script_values.h"

// Lets scripts create a holder and reach the graph embedded in it through one member, which lives
// as long as the holder does.
LuaBoundClass g_setup_graph_holder_class;

namespace {

using namespace setup_script;

int push_holder_graph(lua_State* L, const void* field) { return push_part(L, g_setup_graph_class, field); }
void holder_members(LuaClassBuilder& b) {
    // The setter is null: scripts work on the graph in place and are given no way to replace it.
    b.add_member("loadgraph", &SetupGraphHolder::graph, nullptr, push_holder_graph);
}
// Runs the destructor without releasing the memory the object sits in.
void destruct_holder(LuaClassDescriptor*, void* object) { static_cast<SetupGraphHolder*>(object)->~SetupGraphHolder(); }

// The graph class must be registered first, because push_holder_graph pushes values of it.
LuaBoundClass* const kHolderPrerequisites[] = {&g_setup_graph_class};
const LuaClassSpec kHolderSpec{.name = "SetupGraphHolder",
                               .bound = &g_setup_graph_holder_class,
                               .alignment = 8,
                               .size_of = lua_size_of<SetupGraphHolder>,
                               .construct = lua_construct_default<SetupGraphHolder>,
                               .destruct = destruct_holder,
                               .members = holder_members,
                               .prerequisites = kHolderPrerequisites};

LUA_REGISTER_CLASS(kHolderSpec);

}  // namespace
