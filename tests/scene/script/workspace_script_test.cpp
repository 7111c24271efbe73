// The workspace script classes: construction, the methods before and after loading a graph,
// objects handed to scripts, handler members and the object type enumeration.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/model_instance.h"
#include "anim/scene_model.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "game/records/graphs/setup_graph_script.h"
#include "render/resource_registry.h"
#include "scene/objects/interaction_context.h"
#include "scene/objects/interactive_object.h"
#include "scene/objects/object_types.h"
#include "scene/objects/setup_workspace.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/stack_ref.h"
#include "tests/support/script_fixture.h"

// Drives the workspace classes with short Lua scripts and checks the native objects behind them.
// The fixture keeps a workspace in the global ws, fills the asset globals and loads a graph with
// one group and one item; tests then compare what a script reads with the pointers that
// LuaBinding::to_native gives for the same globals. A workspace has to exist before load_graph,
// and the asset tables before that call. The tests call update before add_item and again before
// reading world transforms. Setting ws to nil and collecting ends the workspace.
extern LuaBoundClass g_setup_workspace_class;
extern LuaBoundClass g_interactive_object_class;
extern LuaBoundClass g_zone_object_class;
extern LuaBoundClass g_interaction_context_class;
extern LuaBoundClass g_interactive_object_type_class;
extern LuaBoundClass g_quat_transform_class;

extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_resource_registry_class;

namespace {

// Asset tables: no items, an empty style, and one group template of kinds Arc and Choice4 (the
// names of the default group) with twenty plain slots.
const char* kAssetTables =
    "local function e(i) return {variant = i % 3, angle = 10 * i, key_number = 100 + i} end "
    "slot_lists = {} for l = 0, 3 do local inner = {} for k = 1, 5 do inner[k] = e(l * 5 + k) end "
    "slot_lists[l + 1] = inner end "
    "local function colour(r, g, b) return {r = r, g = g, b = b} end "
    "local a, b = {}, {} for s = 1, 20 do "
    "a[s] = {key_number_b = 200 + s, position = {0, 0, 0}} "
    "b[s] = {kind = DescKind.stand, mode = 0, attachment_kind = 1, fitting_kind = DescFitting.rail, fitting_style = 3, "
    "extra_kind = 2, finish_kind = 1, part_count = 2, part_variants = {4, 5}, part_variants_b = {6, 7}, "
    "step_count = 0, step = Float4ValueA(0, 0, 0, 0), link_index = 3, attachment_variant = 8, param_d = 9, param_e = 10, "
    "param_a = 11, colours_0 = {colour(1, 2, 3), colour(4, 5, 6)}, colours_1 = {colour(7, 8, 9), colour(10, 11, 12)}, "
    "colours_2 = {colour(13, 14, 15), colour(16, 17, 30)}, colours_3 = {colour(19, 20, 21), colour(22, 23, 24)}} end "
    "templates = {slot_lists = slot_lists, a_tables = {Arc = a}, b_tables = {Choice4 = b}, "
    "templates = {{kind_a = SetupGroupChoiceA.Arc, kind_b = SetupGroupChoiceB.Choice4}}} "
    "items = {} style = {slots = {}, textures_a = {}, textures_b = {}} names = {} levels = {{}, {}, {}, {}} ";

class WorkspaceScript : public ScriptFixture {
protected:
    // Returns the native object behind a global without taking it over. The pop leaves the global
    // itself in place, and the pointer stays usable only as long as the script still holds that
    // object.
    SetupGraph* global_graph(const char* name) {
        lua_getglobal(L, name);
        auto* g = static_cast<SetupGraph*>(LuaBinding::to_native(L, &g_setup_graph_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return g;
    }
    SetupWorkspace* global_workspace() {
        lua_getglobal(L, "ws");
        auto* w = static_cast<SetupWorkspace*>(LuaBinding::to_native(L, &g_setup_workspace_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return w;
    }
    // Turns a graph into its encoded bytes so that two graphs can be compared whole with one
    // equality. The buffer must be sized by encoded_size first, because encode_be writes straight
    // into it.
    static std::vector<uint8_t> encoded(const SetupGraph& g) {
        std::vector<uint8_t> bytes(g.encoded_size());
        g.encode_be(bytes.data(), 0);
        return bytes;
    }
    // A 0 in a service position means that the service is absent: the workspace then holds null
    // for it, as the tests of extra_b and scene_model_data show.
    void make_workspace() { run("ws = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"); }
    void load_test_graph() {
        run("src = SetupGraph()");
        SetupGraph* src = global_graph("src");
        // The group and the item are made with graph_new and handed to the graph; the test deletes
        // neither of them.
        src->add_group(graph_new<SetupGroup>());
        auto* item = graph_new<SetupItem>();
        item->id = 4;
        item->item_kind = 3;
        // A w of 1 makes this the identity rotation, given that the other components are zero. The
        // x of 2 below is a value that later tests can recognise in a committed copy.
        item->transform.rotation[3] = 1.0f;
        item->transform.translation[0] = 2.0f;
        src->add_item(item);
        // Must run before load_graph, which takes the globals items, style, names, levels and
        // templates that this script sets.
        run(kAssetTables);
        run("ws:load_graph(src, items, style, names, levels, templates, {})");
    }
};

TEST(WorkspaceRegistrations, SlotsFollowTheWorkspaceThenItsEnumerationObjectZoneAndContext) {
    const int32_t slots[] = {g_setup_workspace_class.slot, g_interactive_object_type_class.slot,
                             g_interactive_object_class.slot, g_zone_object_class.slot, g_interaction_context_class.slot};
    // Each slot must be exactly one above the slot before it in the array, so a class registered
    // between two of these, or a change in their order, fails the test and prints the position.
    for (size_t i = 1; i < std::size(slots); ++i) EXPECT_EQ(slots[i], slots[i - 1] + 1) << i;
}

TEST_F(WorkspaceScript, ConstructorTakesElevenArguments) {
    EXPECT_NE(run_error("SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, 0)").find("11 arguments expected"), std::string::npos);
    collect();
    make_workspace();
    EXPECT_FALSE(truth("ws:has_graph()"));
    EXPECT_TRUE(truth("ws:working_graph() == nil"));
    // Before a graph is loaded these read no graph.
    EXPECT_FALSE(truth("ws:has_no_groups()"));
    // The two answers do not mirror each other: without a graph the group count is 0, yet
    // has_no_groups is false. Code that wants to know whether a graph is loaded has to ask
    // has_graph.
    EXPECT_EQ(number("ws:group_count()"), 0);
    EXPECT_TRUE(truth("ws:hovered() == nil and ws:first_selected() == nil"));
    EXPECT_FALSE(truth("ws:is_ready()"));
    // A first argument of another class is refused.
    EXPECT_FALSE(run_error("SetupWorkspace.group_count(SetupGraph())").empty());
}

TEST_F(WorkspaceScript, BoundServiceArgumentsMustBeOfTheirClass) {
    // A bound object of another class where a vector scene belongs: refused, naming the class.
    EXPECT_NE(run_error("SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, SetupGraph(), 0)").find("VectorScene expected"),
              std::string::npos);
    EXPECT_NE(run_error("SetupWorkspace(SetupGraph(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)").find("UiContext expected"),
              std::string::npos);
    // The two refused calls each made a SetupGraph that nothing refers to any more; collecting
    // here clears them away before the workspace under test is made.
    collect();
    run("vs = VectorScene()");
    run("ws = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, vs, 0)");
    lua_getglobal(L, "vs");
    void* scene = LuaBinding::to_native(L, &g_vector_scene_class.descriptor, -1, nullptr);
    lua_pop(L, 1);
    // The tenth argument arrives as extra_a, with the same native pointer that the script object
    // wraps, and the 0 in the eleventh place leaves extra_b null.
    EXPECT_EQ(global_workspace()->extra_a, scene);
    EXPECT_EQ(global_workspace()->extra_b, nullptr);
}

// The smallest concrete scene model: both overrides do nothing, since the test looks at the data
// pointer alone.
struct ShownModel final : SceneModel {
    void rebuild(const uint8_t*, int32_t, int32_t) override {}
    void step(int32_t) override {}
};

TEST_F(WorkspaceScript, SceneModelArgumentCarriesItsRenderData) {
    EXPECT_NE(run_error("SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, SetupGraph(), 0, 0)").find("SceneModel expected"),
              std::string::npos);
    collect();
    int render_data = 0;
    ShownModel model;
    // The data pointer is set before the workspace is constructed, and the workspace is then
    // expected to hold both the model and this pointer.
    model.data = &render_data;
    LuaBinding::push_object(L, &g_scene_model_class.descriptor, &model);
    lua_setglobal(L, "model");
    run("ws = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, model, 0, 0)");
    EXPECT_EQ(global_workspace()->scene_model, &model);
    EXPECT_EQ(global_workspace()->scene_model_data, &render_data);
    // Both globals are dropped and collected while the model is still in scope. The next
    // workspace, made without a model, must then show null and nothing carried over from this one.
    run("ws = nil model = nil");
    collect();
    make_workspace();
    EXPECT_EQ(global_workspace()->scene_model_data, nullptr);
}

TEST_F(WorkspaceScript, CompositeTablesCarryTheDescriptionAndMarkNeighbours) {
    make_workspace();
    load_test_graph();
    SetupGroup* group = global_workspace()->graph->group_at(0);
    // The part count is changed directly in the working graph, and the composite's table shows it
    // at once, so the composite reads the graph's description when the table is made.
    group->descriptions[0]->part_count = 3;
    EXPECT_EQ(number("ws:slot_composites()[1]:to_table().part_count"), 3);
    EXPECT_EQ(text("ws:slot_composites()[1]:record_to_table().fitting_name ~= nil and 'named' or 'bare'"), "named");
    EXPECT_EQ(text("ws:slot_composites()[1]:to_table().fitting_name == nil and 'plain' or 'named'"), "plain");
    // Clears the flags first, so that any flag found set afterwards was set by the table read.
    for (InteractiveObjectDesc* d : group->descriptions) std::memset(d->dirty, 0, sizeof d->dirty);
    run("ws:slot_composites()[1]:from_table({dirty_0 = true, part_count = 2})");
    EXPECT_EQ(group->descriptions[0]->part_count, 2);
    // The twenty slots form a ring: the neighbours of slot 0 are slot 19 on one side and slot 1 on
    // the other. Slot 2, checked next, lies one step too far and stays unmarked.
    for (int32_t slot : {19, 1}) EXPECT_EQ(group->descriptions[slot]->dirty[0], 1) << slot;
    EXPECT_EQ(group->descriptions[2]->dirty[0], 0);
    EXPECT_EQ(group->descriptions[19]->dirty[1], 0) << "only the flags set in the table spread";

    // A holder's table with its flag set marks both neighbours' slot and holder flags.
    SetupWorkspace* w = global_workspace();
    SlotHolder* holder = nullptr;
    // Looks through the children of the roots and stops at the first slot holder; the extra
    // condition in both loops ends the outer search as well.
    for (int32_t i = 0; i < w->roots.count && !holder; ++i) {
        InteractiveObject* root = w->root_at(i);
        for (int32_t k = 0; k < root->children.count && !holder; ++k)
            if (root->child_at(k)->type == InteractiveObjectType::kSlotHolder) holder = static_cast<SlotHolder*>(root->child_at(k));
    }
    ASSERT_NE(holder, nullptr);
    // The neighbours expected below, 19 and 1, are right for slot 0 alone, so the test stops here
    // if the first holder found belongs to another slot.
    ASSERT_EQ(holder->slot_ref.slot, 0);
    for (InteractiveObjectDesc* d : group->descriptions) std::memset(d->dirty, 0, sizeof d->dirty);
    run("holder_table = {dirty_3 = true}");
    lua_getglobal(L, "holder_table");
    // The reference names the table by its stack index, so the table is popped only after the read
    // is done.
    holder->read_from_table(LuaTableRef{L, lua_gettop(L)});
    lua_pop(L, 1);
    for (int32_t slot : {19, 1}) {
        // A composite spreads just the flags in its table, whereas here dirty_3 alone was given
        // and the neighbours get flag 0 as well as flag 3.
        EXPECT_EQ(group->descriptions[slot]->dirty[0], 1) << slot;
        EXPECT_EQ(group->descriptions[slot]->dirty[3], 1) << slot;
    }
    EXPECT_EQ(group->descriptions[2]->dirty[3], 0);
}

TEST_F(WorkspaceScript, ScriptLoadsAddsSelectsAndCommitsAGraph) {
    make_workspace();
    load_test_graph();
    EXPECT_TRUE(truth("ws:has_graph()"));
    EXPECT_EQ(number("ws:group_count()"), 1);
    EXPECT_FALSE(truth("ws:has_no_groups()"));
    EXPECT_EQ(number("#ws:slot_composites()"), 20);
    EXPECT_TRUE(truth("ws:slot_composites()[1].type == InteractiveObjectType.SlotComposite"));
    EXPECT_TRUE(truth("ws:zone_object().zone_flag"));
    EXPECT_FALSE(truth("ws:is_ready()"));  // the instance file has not arrived

    // Committing the untouched workspace reproduces the working graph.
    run("ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0.1, false, false) out = SetupGraph() ws:commit(out)");
    SetupWorkspace* w = global_workspace();
    // The comparison is byte for byte over the encoded form, so any field that a commit drops or
    // alters shows up. The item's x of 2 is checked separately, to show that the committed graph
    // really carries the loaded item.
    EXPECT_EQ(encoded(*global_graph("out")), encoded(*w->graph));
    EXPECT_EQ(global_graph("out")->item_at(0)->transform.translation[0], 2.0f);

    // The position goes in through update and add_item takes none, so the order matters: the new
    // item stands at the position last given, which is why its world x is expected to be 5 further
    // down.
    run("ws:update(Float4ValueA(5, 0, 1, 0), nil, nil, 0, false, false)"
        "ws:add_item(9, SetupItemKind[3], Float4ValueA(0, 0, 0, 1))");
    EXPECT_TRUE(truth("ws:has_selection()"));
    EXPECT_TRUE(truth("ws:first_selected().type == InteractiveObjectType.PlacedItem"));
    EXPECT_EQ(number("#ws:selection()"), 1);
    EXPECT_EQ(number("ws:working_graph():item_count()"), 2);
    EXPECT_EQ(number("ws:working_graph():item_at(1).item_id"), 9);
    EXPECT_EQ(w->graph->item_at(1)->item_kind, 3);
    // A placed item's table is its item record, and reads back into it.
    EXPECT_EQ(number("ws:first_selected():to_table().item_id"), 9);
    // Writes a changed table back through the object, and the next line finds the new id in the
    // working graph, so the placed item and the graph share one record.
    run("local t = ws:first_selected():to_table() t.item_id = 12 ws:first_selected():from_table(t)");
    EXPECT_EQ(w->graph->item_at(1)->id, 12);
    EXPECT_NE(run_error("ws:add_item(9, 3, Float4ValueA(0, 0, 0, 1))").find("SetupItemKind expected"), std::string::npos);
    // World transforms are worked out during an update, so one is run before the item's scale,
    // position and forward direction are read.
    run("ws:update(Float4ValueA(5, 0, 1, 0), nil, nil, 0, false, false)");
    EXPECT_EQ(number("ws:first_selected():world_parts().scale"), 1);
    // The x of the position sits in the last column of row 0 in this matrix.
    EXPECT_EQ(w->context->selected_at(0)->world_transform.m[0][3], 5.0f);
    EXPECT_EQ(number("ws:first_selected():forward().z"), 1);

    run("ws:set_placing(true)");
    // Switching to placing drops the selection, so the item selected until now is no longer
    // reported.
    EXPECT_TRUE(truth("ws:placing() and not ws:has_selection()"));
    // The second call finds nothing left to release and must pass without an error.
    run("ws:release() ws:release()");
    EXPECT_FALSE(truth("ws:has_graph()"));
}

TEST_F(WorkspaceScript, GraphWithoutGroupsGetsTheDefaultTemplate) {
    make_workspace();
    run(kAssetTables);
    run("src = SetupGraph() ws:load_graph(src, items, style, names, levels, templates, {})");
    EXPECT_EQ(number("ws:group_count()"), 1);
    // The name puts the B kind before the A kind, so the default group reads Choice4 Arc, the same
    // as the template in the asset tables.
    EXPECT_EQ(text("ws:working_graph():group_at(0).name"), "Choice4 Arc");
    EXPECT_EQ(number("#ws:slot_composites()"), 20);
    EXPECT_EQ(number("src:group_count()"), 0);  // the source is copied, not changed
}

TEST_F(WorkspaceScript, HandlersAreStoredAndClearModesCallsNone) {
    make_workspace();
    run("calls = 0 f = function() calls = calls + 1 end ctx = ws.context");
    run("ctx.on_clone = f ctx.on_mode_first_closed = f ctx.on_selection_cleared = f ctx.painting_enabled = true");
    EXPECT_TRUE(truth("ctx.on_clone == f"));
    EXPECT_TRUE(truth("ctx.painting_enabled"));
    InteractionContext* c = global_workspace()->context;
    // Handlers are held as registry references, with -1 for none. The handler that the script
    // assigned has a reference, and on_deselected, which it left alone, still has -1.
    EXPECT_NE(c->on_mode_first_closed, -1);
    EXPECT_EQ(c->on_deselected, -1);
    // The modes are switched on directly in the context, past the input step, so no handler has
    // run before clear_modes is called and the count must still be 0 after it.
    c->mode_first = 1;
    c->mode_second = 1;
    run("ws:clear_modes()");
    EXPECT_FALSE(truth("ws:first_mode() or ws:second_mode()"));
    EXPECT_EQ(number("calls"), 0);
    // A stored handler runs when called; a value that is not a function is a script error.
    InteractionContext::call_handler(c->on_clone);
    EXPECT_EQ(number("calls"), 1);
    // Storing a number is accepted without complaint; the check for a function comes when the
    // handler is called.
    run("ctx.on_selected = 5");
    // A Lua C function cannot be a lambda with captures, so the reference is passed through a
    // static variable, which the lambda can use without capturing it.
    static int32_t s_ref;
    s_ref = c->on_selected;
    // The call is wrapped in a C function and made from script, so the error it raises is caught
    // by run_error. Raised directly from the test body, it would have no protected call around it.
    lua_pushcfunction(L, [](lua_State*) -> int {
        InteractionContext::call_handler(s_ref);
        return 0;
    });
    lua_setglobal(L, "call_selected");
    EXPECT_NE(run_error("call_selected()").find("function expected"), std::string::npos);
}

TEST_F(WorkspaceScript, ObjectTypesConvertBothWays) {
    // The enumeration can be indexed by number as well as by name, and counts from 0, unlike a Lua
    // list.
    EXPECT_TRUE(truth("InteractiveObjectType[14] == InteractiveObjectType.SlotLinkB"));
    EXPECT_TRUE(truth("InteractiveObjectType[0] == InteractiveObjectType.FootprintMarker"));
    EXPECT_TRUE(truth("InteractiveObjectType[9] == InteractiveObjectType.GroupRoot"));
    make_workspace();
    load_test_graph();
    run("ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0, false, false) ws:add_item(1, SetupItemKind[3], Float4ValueA(0, 0, 0, 1))");
    run("o = ws:first_selected() o.movable = false");
    EXPECT_FALSE(truth("o.movable"));
    // The false set by the script is stored in the native object as 0.
    EXPECT_EQ(global_workspace()->context->selected_at(0)->movable, 0);
}

// A dropped workspace with a loaded graph gives back all it took: once two make-load-drop rounds
// have left the script state's own tables at their size, further rounds end with the engine heap
// holding as many blocks as before them. The sanitizer run's leak checker sees the rest.
TEST_F(WorkspaceScript, DroppedLoadedWorkspaceIsReleased) {
    // The global src is left behind by each round and replaced in the next, where collect frees
    // the old graph. That is one graph at the end of each round, so it does not change the count.
    const auto round = [this] {
        make_workspace();
        load_test_graph();
        run("ws = nil");
        collect();
    };
    round();
    round();
    // The count is taken after two warm-up rounds; anything that a later round fails to give back
    // on the engine heap makes the second count higher.
    const int64_t blocks = engine_heap().live_blocks();
    round();
    round();
    EXPECT_EQ(engine_heap().live_blocks(), blocks);
}

TEST_F(WorkspaceScript, GroupRootTablesCarryTheGroupAndReadBack) {
    make_workspace();
    load_test_graph();
    SetupWorkspace* w = global_workspace();
    GroupRoot* root = nullptr;
    for (int32_t i = 0; i < w->root_count() && !root; ++i)
        if (w->root_at(i)->type == InteractiveObjectType::kGroupRoot) root = static_cast<GroupRoot*>(w->root_at(i));
    ASSERT_NE(root, nullptr);
    SetupGroup* group = root->group;
    // The group gets values that differ from one another, so a field written under the wrong key
    // shows up in the table.
    group->set_name("North", 5);
    group->index = 0;
    group->choice_a = 2;
    group->choice_b = 5;
    group->level_a = 1;
    group->level_b = 3;
    LuaTableRef out{};
    // The writer leaves the new table on top of the stack, and lua_setglobal takes it from there,
    // which also restores the stack.
    root->write_to_table(out);
    lua_setglobal(L, "t");
    EXPECT_EQ(text("t.name"), "North");
    EXPECT_EQ(number("t.index"), 0);
    EXPECT_TRUE(truth("t.choice_a == SetupGroupChoiceA[2] and t.choice_b == SetupGroupChoiceB[5]"));
    // The table holds enumeration values and not plain numbers: level 1 reads as Low and level 3
    // as High.
    EXPECT_TRUE(truth("t.level_a == SetupGroupLevel.Low and t.level_b == SetupGroupLevel.High"));
    EXPECT_TRUE(truth("t.layout ~= nil"));

    // The same keys read back: a changed table changes the group.
    run("t.name = 'South' t.level_a = t.level_b t.flag = true");
    group->flag = 0;
    lua_getglobal(L, "t");
    root->read_from_table(LuaTableRef{L, lua_gettop(L)});
    lua_pop(L, 1);
    EXPECT_STREQ(group->name, "South");
    EXPECT_EQ(group->level_a, 3);
    EXPECT_EQ(group->choice_b, 5);
    EXPECT_EQ(group->flag, 1) << "a table read asks for a reload";
}

TEST_F(WorkspaceScript, StyleTexturesComeFromTheUserDataRegistry) {
    ResourceRegistry registry(nullptr);
    LuaBinding::push_object(L, &g_resource_registry_class.descriptor, &registry);
    lua_setglobal(L, "registry");
    EXPECT_NE(run_error("SetupWorkspace(0, 0, 0, SetupGraph(), 0, 0, 0, 0, 0, 0, 0)").find("ResourceRegistry expected"),
              std::string::npos);
    collect();
    run("ws = SetupWorkspace(0, 0, 0, registry, 0, 0, 0, 0, 0, 0, 0)");
    run(kAssetTables);
    // Two different names are used, one of them twice: tex/detail is both the detail_map slot and
    // the second entry of textures_a.
    run("style = {slots = {detail_map = 'tex/detail'}, textures_a = {'tex/a', 'tex/detail'}, textures_b = {}} "
        "ws:load_graph(SetupGraph(), items, style, names, levels, templates, {})");
    const InteractiveAssets* assets = global_workspace()->assets;
    ASSERT_EQ(assets->style_table.count, 1);
    const StyleRecord* r = assets->style_at(0);
    ASSERT_NE(r->slot_texture(0), nullptr);
    // Slot and list entry resolve to the same resource, so the registry holds two named resources
    // for three mentions. The list index 1 is the second script entry.
    EXPECT_EQ(r->slot_texture(0)->resource(), r->texture_list_a.as<StyleTexture*>(1)->resource()) << "one entry per name";
    EXPECT_EQ(registry.named_resources().count, 2);
    run("ws:release()");
    // Releasing the workspace gives both resources back while the workspace object itself is still
    // alive.
    EXPECT_EQ(registry.named_resources().count, 0);
    // The registry is a local of this test, so the workspace that uses it is dropped and collected
    // before the registry goes out of scope.
    run("ws = nil");
    collect();
}

TEST_F(WorkspaceScript, OverlayDrawTakesAUiContextAndADrawBuffer) {
    make_workspace();
    EXPECT_NE(run_error("ws.context:draw_overlay(SetupGraph(), 0)").find("UiContext expected"), std::string::npos);
    collect();
}

TEST_F(WorkspaceScript, ScriptedInputDrivesTheInputStepAndItsHandlers) {
    // A press is an edge for one step; holding it makes no new edge; release and press again does.
    run("i = ScriptedInput() i:press(5) a = i:was_pressed(5) and i:is_down(5) i:next_step() i:press(5) "
        "b = i:was_pressed(5) i:release(5) c = i:is_down(5) i:press(5) d = i:was_pressed(5)");
    EXPECT_TRUE(truth("a and not b and not c and d"));

    make_workspace();
    load_test_graph();
    // The selected item is there so that its clearing can be logged. Action 1 opens the first
    // mode, which logs toggled and cleared. The update with the action still held logs nothing, as
    // next_step has ended the edge. Action 57 then closes the mode and logs closed.
    run("calls = {} local function log(n) return function() calls[#calls + 1] = n end end "
        "ctx = ws.context ctx.on_mode_first_toggled = log('toggled') ctx.on_selection_cleared = log('cleared') "
        "ctx.on_mode_first_closed = log('closed') p = Float4ValueA(0, 0, 0, 0) input = ScriptedInput() "
        "ws:update(p, nil, input, 0, false, false) ws:add_item(9, SetupItemKind[3], Float4ValueA(0, 0, 0, 1)) "
        "input:press(1) ws:update(p, nil, input, 0, false, false) input:next_step() "
        "ws:update(p, nil, input, 0, false, false) "
        "input:release(1) input:press(57) ws:update(p, nil, input, 0, false, false) input:next_step()");
    EXPECT_EQ(text("table.concat(calls, ',')"), "toggled,cleared,closed") << "one toggle for a held action";
    EXPECT_FALSE(truth("ws:has_selection() or ws:first_mode()"));
    EXPECT_NE(run_error("ws:update(p, nil, SetupGraph(), 0, false, false)").find("InputSource expected"),
              std::string::npos);
}

TEST_F(WorkspaceScript, ActionsAreReadForThePlayerGiven) {
    // The input belongs to player 2, so the press of action 7 is seen when player 2 is asked for
    // and missed for player 1. Asking is_down without a player also misses it.
    run("a = InputPlayer().number b = InputPlayer(3).number i = ScriptedInput() i.player = 2 i:press(7) "
        "c = i:was_pressed(7, InputPlayer(2)) d = i:was_pressed(7, InputPlayer(1)) e = i:is_down(7)");
    EXPECT_TRUE(truth("a == 0 and b == 3 and c and not d and not e")) << "no player reads as player 0";

    make_workspace();
    load_test_graph();
    // The press belongs to player 1. The update for player 0 leaves the handler uncalled, and
    // because next_step is not run in between, the edge is still there for the update with player
    // 1, which calls it once.
    run("calls = 0 ctx = ws.context ctx.on_mode_first_toggled = function() calls = calls + 1 end "
        "p = Float4ValueA(0, 0, 0, 0) input = ScriptedInput() input.player = 1 "
        "ws:update(p, InputPlayer(1), input, 0, false, false) ws:add_item(9, SetupItemKind[3], Float4ValueA(0, 0, 0, 1)) "
        "input:press(1) ws:update(p, InputPlayer(0), input, 0, false, false) other = calls "
        "ws:update(p, InputPlayer(1), input, 0, false, false) own = calls");
    EXPECT_TRUE(truth("other == 0 and own == 1"));
    EXPECT_NE(run_error("ws:update(p, SetupGraph(), input, 0, false, false)").find("InputPlayer expected"),
              std::string::npos);
}

// What a script reads back from objects it placed: a parent turned a quarter about y, scaled by 2
// and moved to (10, 2, 0), with a child turned a quarter about x at (0, 3, 1) in the parent's
// frame. The expectations are worked by hand from those turns (a quarter about y takes x to -z
// and z to x; a quarter about x takes y to z and z to -y).
TEST_F(WorkspaceScript, ObjectTransformsReadBackAfterSettingAndParenting) {
    // Both objects live on the test's stack with all their services null, and scripts reach them
    // through the globals set below.
    InteractiveObject parent(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, InteractiveObjectType::kPlainPart);
    InteractiveObject child(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, InteractiveObjectType::kPlainPart);
    for (auto [name, o] : {std::pair{"parent", &parent}, std::pair{"child", &child}}) {
        LuaBinding::push_object(L, &g_interactive_object_class.descriptor, o);
        lua_setglobal(L, name);
    }
    ModelInstance* model = ModelInstances::create(nullptr, "stand", nullptr, 0);
    ASSERT_NE(model, nullptr);
    // The model lets the test check the matrix that an update hands on for drawing, next to what
    // scripts read.
    child.set_model(model);
    // The value h is the sine and cosine of 45 degrees, half of a quarter turn, so (0, h, 0, h)
    // turns by 90 degrees about y and (h, 0, 0, h) by 90 degrees about x.
    run("local h = math.sqrt(0.5) "
        "parent:set_transform(QuatTransform(Float4ValueA(0, h, 0, h), Float4ValueA(10, 2, 0, 0), 2)) "
        "child:set_transform(QuatTransform(Float4ValueA(h, 0, 0, h), Float4ValueA(0, 3, 1, 0)))");
    const float h = std::sqrt(0.5f);
    // The parts a script gets: the unit rotation (sign chosen by w > 0 here), the position with
    // w = 1 and the object's own scale.
    auto expect_parts = [&](const char* expression, const float (&q)[4], const float (&t)[4], float scale) {
        run(std::string("return ") + expression, 1);
        const auto* p = static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, -1, nullptr));
        ASSERT_NE(p, nullptr);
        // Copied before the pop, since the script object that holds the transform may be collected
        // once nothing on the stack refers to it.
        const QuatTransform got = *p;
        lua_pop(L, 1);
        // A quaternion and its negative describe the same rotation, so the result is brought to a
        // positive w before its components are compared.
        const float sign = got.rotation[3] < 0.0f ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got.rotation[k] * sign, q[k], 1e-6f) << expression << " rotation " << k;
            EXPECT_NEAR(got.translation[k], t[k], 1e-5f) << expression << " translation " << k;
            EXPECT_EQ(got.scale[k], scale) << expression << " scale " << k;
        }
    };
    auto expect_vec4 = [&](const char* expression, const float (&v)[4]) {
        static const char* const kLanes[] = {"x", "y", "z", "w"};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(number(std::string(expression) + "." + kLanes[k]), v[k], 1e-5f) << expression << " " << kLanes[k];
    };

    // Before parenting the world transform is the local one.
    parent.update(nullptr, 0.0f);
    child.update(nullptr, 0.0f);
    expect_parts("parent:world_parts()", {0, h, 0, h}, {10, 2, 0, 1}, 2);
    expect_vec4("parent:forward()", {2, 0, 0, 0});  // z turned to x, times the scale
    expect_parts("child:world_parts()", {h, 0, 0, h}, {0, 3, 1, 1}, 1);
    // The quarter turn about x takes z to -y, and with a scale of 1 the length stays 1.
    expect_vec4("child:forward()", {0, -1, 0, 0});

    parent.attach_child(&child);
    // Updating the parent alone is enough: the child's world transform is brought up to date from
    // it.
    parent.update(nullptr, 0.0f);
    // The child's turn applies first, then the parent's: (0.5, 0.5, -0.5, 0.5); its position is
    // the parent's (10, 2, 0) plus 2 x the turned (0, 3, 1), that is (1, 3, 0).
    expect_parts("child:world_parts()", {0.5f, 0.5f, -0.5f, 0.5f}, {12, 8, 0, 1}, 1);
    // The child's turn takes z to -y, the parent's turn about y leaves that direction alone, and
    // the parent's scale doubles it. The forward vector thus includes the parent's scale, although
    // world_parts reports the child's own scale of 1.
    expect_vec4("child:forward()", {0, -2, 0, 0});
    expect_parts("parent:world_parts()", {0, h, 0, h}, {10, 2, 0, 1}, 2);
    // The model gets the world matrix as rows of row vectors: the images of x, y and z, then the
    // position.
    const float rows[16] = {0, 0, -2, 0, 2, 0, 0, 0, 0, -2, 0, 0, 12, 8, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(model->world[k], rows[k], 1e-5f) << k;
    // The local parts stay the ones the script set.
    QuatTransform local;
    // Parenting changes the world transform only, so the local rotation and position must still be
    // the values that the script gave before attach_child.
    local_parts(child, local);
    const float local_q[4] = {h, 0, 0, h}, local_t[4] = {0, 3, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(local.rotation[k], local_q[k], 1e-6f) << k;
        EXPECT_EQ(local.translation[k], local_t[k]) << k;
    }
    child.release_model();
}

}  // namespace
