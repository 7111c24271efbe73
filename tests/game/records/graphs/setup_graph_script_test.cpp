// The setup-graph script classes: positions and indices, node ownership between scripts and
// graphs, enumerations and the graph library's script face.
#include "game/records/graphs/graph_library.h"
#include "game/records/graphs/setup_graph_script.h"
#include <cstring>

#include "graph_test_support.h"
#include "script/binding/stack_ref.h"
#include "tests/support/script_fixture.h"

using namespace graph_test;

namespace {

// Adds to the script fixture a way to show a C++ graph to script code. The tests work across the
// two sides: a script changes the graph and the C++ object is read back, or C++ sets a field and a
// script expression reads it. Errors raised by a script are compared by a part of their message.
class SetupGraphScript : public ScriptFixture {
protected:
    // Pushes the engine graph into the script as the global `g` (not owned by the script).
    void expose(SetupGraph& graph) {
        // The global holds the address of the caller's graph, not a copy, so C++ reads see script
        // changes at once. The graph must outlive the use of `g`. A second call points the name at
        // another graph.
        LuaBinding::push_object(L, &g_setup_graph_class.descriptor, &graph);
        lua_setglobal(L, "g");
    }
};

// Checks the counting base of the position-taking methods, since it differs between them. Groups
// count from 1 with 0 as a second name for the first, item_at and description count from 0, and
// the nearest searches and set_item_transform count from 1.
TEST_F(SetupGraphScript, GroupsAndItemsByPosition) {
    SetupGraph graph;
    SetupGraph three;
    graph.add_group(new_group());
    // add_group accepts a group only while the graph is empty, so three groups are made by
    // decoding the same one-group encoding three times. Each decode appends, and each copy arrives
    // with the stored index 0.
    for (int i = 0; i < 3; ++i) three.decode_be(blob_of(encode(graph)), 0);
    // The arguments are id, kind, x and z. Seen from the origin the squared distances are 4 for
    // this item and 1 for the next, and the search limits below are measured against these.
    graph.add_item(new_item(1, 3, 2.0f, 0.0f));
    graph.add_item(new_item(2, 3, 0.0f, 1.0f));
    expose(three);
    // group_at: 0 and 1 both give the first group; past the end nil.
    EXPECT_TRUE(truth("g:group_at(0) ~= nil and g:group_at(0).index == g:group_at(1).index"));
    EXPECT_EQ(number("g:group_at(3).index"), 0);  // decoded groups keep their stored index
    EXPECT_TRUE(truth("g:group_at(4) == nil"));
    // A negative position is a script error, while a position past the end gives nil, so a script
    // can walk the groups until nil.
    EXPECT_NE(run_error("g:group_at(-1)").find("negative"), std::string::npos);
    EXPECT_EQ(number("g:group_at(1):description_count()"), 20);
    EXPECT_EQ(number("g:group_at(1):description(19).slot_index"), 19);
    EXPECT_NE(run_error("g:group_at(1):description(20)").find("outside 0..19"), std::string::npos);
    // The table has one entry per slot and counts from 1 as Lua tables do, unlike description(),
    // which takes 0 to 19.
    EXPECT_EQ(number("#g:group_at(1):descriptions_table(nil)"), 20);
    EXPECT_EQ(number("#g:group_at(1):descriptions_table(nil)[1].colours"), 12);

    // From here `g` is the graph with two items and one group.
    expose(graph);
    EXPECT_EQ(number("g:item_count()"), 2);
    EXPECT_EQ(number("g:item_at(1).item_id"), 2);
    EXPECT_NE(run_error("g:item_at(2)").find("outside 0..1"), std::string::npos);
    // Nearest results are 1-based, 0 for none; a nil limit is no limit.
    EXPECT_EQ(number("g:nearest_item(Vec2(0, 0))"), 2);
    EXPECT_EQ(number("g:nearest_item(Vec2(0, 0), nil)"), 2);
    // The limit is compared with the squared distance and is exclusive. Item 2 lies at squared
    // distance 1, which is not below 1.0, so the result is 0.
    EXPECT_EQ(number("g:nearest_item(Vec2(0, 0), 1.0)"), 0);
    // From (2, 0) the first item is at distance 0, below 0.5, so its 1-based position 1 comes
    // back.
    EXPECT_EQ(number("g:nearest_item(Float2ValueA(2, 0), 0.5)"), 1);
    // Both squared distances, 4 and 1, are below 4.5. The result keeps the item order and is not
    // sorted by distance: t[1] is position 1 although the second item is nearer.
    run("t = g:items_within(Vec2(0, 0), 4.5)");
    EXPECT_EQ(number("#t"), 2);
    EXPECT_EQ(number("t[1]"), 1);
    EXPECT_EQ(number("#g:items_within(Vec2(50, 50), 1)"), 0);
    EXPECT_EQ(number("g:count_items_of_kind(SetupItemKind.ItemKind3)"), 2);
    // Position 2 counts from 1, so the C++ item_at(1) is the one that moves.
    run("g:set_item_transform(2, QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(9, 0, 0, 0)))");
    EXPECT_EQ(graph.item_at(1)->transform.translation[0], 9.0f);
    EXPECT_NE(run_error("g:set_item_transform(3, QuatTransform())").find("outside 1..2"), std::string::npos);
    EXPECT_TRUE(truth("g:nearest_group(Vec2(0, 0)) == 1"));
}

// Covers the scalar side of the script class: graphic references by position, counted parameters,
// enumerations that hide the stored numbers, and byte members with a range check.
TEST_F(SetupGraphScript, ReferencesParametersAndEnumerations) {
    SetupGraph graph;
    expose(graph);
    // Reference positions 1-4 are the layer references, 5-7 the named ones.
    run("g:set_layer_ref_id(2, 1500) g:set_layer_ref_id(7, 1600) g:set_graphic_a_id(42)");
    // Position 2 lands in layer_refs[1] and position 7 in graphic_c. The named setter for
    // graphic_a is read back below through position 5, which shows that both ways reach the same
    // field.
    EXPECT_EQ(graph.layer_refs[1].id, 1500u);
    EXPECT_EQ(graph.graphic_c.id, 1600u);
    EXPECT_EQ(number("g:layer_ref_id(5)"), 42);
    EXPECT_EQ(number("g:graphic_c_id()"), 1600);
    // graphic_ref returns a live reference into the graph, so assigning to members of `r` changes
    // layer_refs[2] with no call to store it back.
    run("r = g:graphic_ref(3) r.angle = 1.5 r.offset = Float2ValueA(3, 4)");
    EXPECT_EQ(graph.layer_refs[2].angle, 1.5f);
    EXPECT_EQ(graph.layer_refs[2].offset[1], 4.0f);
    EXPECT_EQ(number("g:graphic_b().scale.x"), 1);
    // copy_from takes every field of the source reference, and only a reference.
    run("g:graphic_ref(5):copy_from(g:graphic_ref(3))");
    EXPECT_EQ(graph.graphic_a.id, graph.layer_refs[2].id);
    EXPECT_EQ(graph.graphic_a.angle, 1.5f);
    EXPECT_EQ(graph.graphic_a.offset[0], 3.0f);
    EXPECT_EQ(graph.graphic_a.offset[1], 4.0f);
    EXPECT_EQ(graph.layer_refs[2].angle, 1.5f);
    // These are set from C++ while the angle stays 0, so the copy must bring across a changed
    // scale, a changed id and an untouched angle.
    graph.graphic_b.scale[0] = 2.5f;
    graph.graphic_b.id = 77;
    run("g:graphic_ref(1):copy_from(g:graphic_b())");
    EXPECT_EQ(graph.layer_refs[0].id, 77u);
    EXPECT_EQ(graph.layer_refs[0].scale[0], 2.5f);
    EXPECT_EQ(graph.layer_refs[0].angle, 0.0f);
    EXPECT_NE(run_error("g:graphic_ref(1):copy_from(5)"), "");
    EXPECT_NE(run_error("g:layer_ref_id(8)").find("outside 1..7"), std::string::npos);
    EXPECT_NE(run_error("g:layer_ref_id(0)").find("outside 1..7"), std::string::npos);

    // Integer parameters, float parameters and switches count from 0, unlike the reference
    // positions above.
    run("g:set_int_param(1, -1) g:set_float_param(3, 0.25) g:set_switch(2, false)");
    EXPECT_EQ(number("g:int_param(1)"), -1);
    EXPECT_EQ(number("g:float_param(3)"), 0.25);
    EXPECT_FALSE(truth("g:switch_on(2)"));
    // Switch 0 was not written by the script, so this reads the default of a new graph, which is
    // on.
    EXPECT_TRUE(truth("g:switch_on(0)"));
    EXPECT_NE(run_error("g:int_param(4)").find("outside 0..3"), std::string::npos);

    // The stored style maps 0-4 to 2, 0, 3, 1, 4 and anything else to 5.
    const char* const shown[] = {"StyleC", "StyleA", "StyleD", "StyleB", "StyleE", "StyleOther", "StyleOther"};
    // The seventh pass stores 200 in place of 6, so the fallback is tested with 5, the first value
    // past the mapped ones, and with one far outside.
    for (int stored = 0; stored < 7; ++stored) {
        graph.style = static_cast<uint8_t>(stored == 6 ? 200 : stored);
        EXPECT_TRUE(truth(std::string("g:style() == SetupStyle.") + shown[stored])) << stored;
    }
    graph.style = 4;
    EXPECT_FALSE(truth("g:style() == SetupStyle.StyleA"));
    // Enumeration values are written as their stored numbers: Selection66 becomes 66 and Heavy
    // becomes 3.
    run("g:set_selection_a(SetupSelection.Selection66) g:set_option_c(SetupOptionC.Heavy)");
    EXPECT_EQ(graph.selection_a, 66);
    EXPECT_EQ(graph.option_c, 3);
    EXPECT_TRUE(truth("g:option_e() == SetupOptionE.Level1"));
    EXPECT_TRUE(truth("g.formation == SetupOptionD.Standard"));
    run("g.tag = 44 g.extra = 7");
    // The range is checked before the write, so the tag keeps 44 after the refused 300.
    EXPECT_NE(run_error("g.tag = 300").find("tag: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(graph.tag, 44);
    EXPECT_EQ(graph.extra, 7);
    // A plain 3 is refused although it is the number stored for Heavy: the setter wants a value of
    // the enumeration itself.
    EXPECT_NE(run_error("g:set_option_c(3)").find("SetupOptionC"), std::string::npos);
    run("b = UserFileBytes(4)");
    // mark returns false for this four-byte buffer and still sets the graph's marked byte, so the
    // return value does not tell whether the graph was marked.
    EXPECT_FALSE(truth("g:mark(b)"));
    EXPECT_EQ(graph.marked, 1);
}

// Follows the rule that a node has one owner at a time, either a script value or a graph. Adding
// hands the node to the graph, removing hands it back to the value passed in, and a node that a
// graph holds cannot be added again.
TEST_F(SetupGraphScript, NodesPassBetweenScriptsAndGraphsOnce) {
    run("g = SetupGraph() h = SetupGraphHolder() item = SetupItem() item.item_id = 17");
    EXPECT_EQ(number("item.item_id"), 17);
    // The graph now owns the node, and `item` turns into a plain reference to it. The value must
    // no longer free the node when it is collected.
    run("g:add_item(item)");
    EXPECT_EQ(number("g:item_count()"), 1);
    EXPECT_EQ(number("g:item_at(0).item_id"), 17);
    run("item.item_id = 18");  // the value now refers to the graph's node
    EXPECT_EQ(number("g:item_at(0).item_id"), 18);
    // Ownership is checked on the node, not on the script value. The original value and a fresh
    // one from item_at are both refused, by another graph and by the same one.
    EXPECT_NE(run_error("h.loadgraph:add_item(item)").find("already belongs to a graph"), std::string::npos);
    EXPECT_NE(run_error("g:add_item(g:item_at(0))").find("already belongs to a graph"), std::string::npos);
    // Removed, the node belongs to the value passed and may join another graph.
    run("g:remove_item(item) h.loadgraph:add_item(item)");
    EXPECT_EQ(number("g:item_count()"), 0);
    EXPECT_EQ(number("h.loadgraph:item_count()"), 1);
    // With the last script reference gone and a collection run, the node must survive, because the
    // holder's graph owns it by now. Reading 18 afterwards would touch freed memory if the value
    // had still owned it.
    run("item = nil");
    collect();
    EXPECT_EQ(number("h.loadgraph:item_at(0).item_id"), 18);

    // Groups come from graphs; a removed group can join an empty graph.
    SetupGraph source;
    // This graph lives in C++, so the group that the script takes out below passes from a C++
    // graph to a script graph.
    source.add_group(new_group());
    expose(source);
    // The 200-character name is cut to 127 characters without an error.
    run("grp = g:group_at(1) grp.name = string.rep('n', 200) e = SetupGraph()");
    EXPECT_EQ(std::strlen(source.group_at(0)->name), 127u);
    EXPECT_NE(run_error("e:add_group(grp)").find("already belongs to a graph"), std::string::npos);
    // Removal gives the group to `grp`, and `e` can take it because it holds no group yet. Its
    // index there is 0, its position in the new graph.
    run("g:remove_group(grp) e:add_group(grp)");
    EXPECT_EQ(source.group_count(), 0);
    EXPECT_EQ(number("e:group_count()"), 1);
    EXPECT_EQ(number("e:group_at(1).index"), 0);
    // A group that stays with the script is freed with its value.
    run("e:remove_group(grp) grp = nil");
    // At this point the group belongs to no graph, so the collection has to free it, and the count
    // read next shows that `e` no longer refers to it.
    collect();
    EXPECT_EQ(number("e:group_count()"), 0);
    EXPECT_NE(run_error("e:add_group(nil)").find("SetupGroup expected"), std::string::npos);
}

// Checks that a group's placement, its layout and its plain fields stay in step whichever way a
// script sets them: by member, by a whole layout object or by a table.
TEST_F(SetupGraphScript, GroupMembersAndTables) {
    SetupGraph graph;
    graph.add_group(new_group());
    expose(graph);
    run("grp = g:group_at(1)");
    // Setting the placement must also update the transform kept in the group's layout. The two are
    // separate storage, so a write to one alone would leave them apart.
    run("grp.front = QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(1, 2, 3, 0))");
    EXPECT_EQ(graph.group_at(0)->layout->transform.translation[1], 2.0f);  // the layout follows
    EXPECT_EQ(number("grp:position().z"), 3);
    EXPECT_EQ(number("grp:rotation().w"), 1);
    run("l = InteractiveLayout() l.transform = QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(5, 0, 0, 0)) "
        "grp.frame = l");
    // Assigning a layout copies its content into the layout the group already has, so x is now 5
    // there.
    EXPECT_EQ(graph.group_at(0)->layout->transform.translation[0], 5.0f);
    run("l = nil");
    collect();  // the group keeps its own copy
    // Read after `l` was collected, so the value can only come from the group's copy.
    EXPECT_EQ(number("grp.frame.transform.scale"), 1);
    run("grp:read_table({name = 'table name', index = 4, choice_a = SetupGroupChoiceA.Arc, "
        "choice_b = SetupGroupChoiceB.Choice8, level_a = SetupGroupLevel.None, level_b = SetupGroupLevel.Full, flag = true})");
    // The table was given enumeration values, and the C++ fields hold their numbers: Arc is 3,
    // Choice8 is 8, None is 0 and Full is 4. The boolean flag becomes 1.
    const SetupGroup* g = graph.group_at(0);
    EXPECT_STREQ(g->name, "table name");
    EXPECT_EQ(g->index, 4);
    EXPECT_EQ(g->choice_a, 3);
    EXPECT_EQ(g->choice_b, 8);
    EXPECT_EQ(g->level_a, 0);
    EXPECT_EQ(g->level_b, 4);
    EXPECT_EQ(g->flag, 1);
    EXPECT_TRUE(truth("grp:choice_a() == SetupGroupChoiceA.Arc"));
    // The index is a plain stored number that a script may set: 9 is accepted although the graph
    // holds one group.
    run("grp.index = 9");
    EXPECT_EQ(number("grp.index"), 9);
}

// Takes a library through its life in a script: empty, loaded from bytes, searched, duplicated,
// edited and cleared.
TEST_F(SetupGraphScript, LibraryFromScripts) {
    run("lib = GraphLibrary()");
    EXPECT_EQ(number("lib:count()"), 0);
    EXPECT_EQ(number("lib:free_count()"), 128);
    EXPECT_EQ(number("lib:next_free_id()"), 1024);
    EXPECT_EQ(number("GraphLibrary.CAPACITY"), 128);
    EXPECT_EQ(number("GraphLibrary.FIRST_USER_ID"), 1024);
    EXPECT_EQ(number("GraphLibrary.LOAD_MODE"), 1);
    // A file of one slot, loaded from a byte buffer.
    GraphLibrary source;
    // The encoding of a new graph ends the file, so the slot carries a graph with default content.
    const std::vector<uint8_t> one = encode(SetupGraph{});
    BeWriter w;
    // The 1024 written here is the id by which find_slot finds the slot later.
    w.u32(1).u8(5).u32(1024);
    // The texts are padded with zeros and come back as name and short_name without them.
    w.raw("first", 5).zeros(24).raw("text", 4).zeros(13).u32(0);
    GraphicHeader link;
    link.init();
    w.raw(&link, 24).u8(0).raw(one.data(), one.size());
    // The length is passed because the file holds zero bytes, at which a plain C string would end.
    lua_pushlstring(L, reinterpret_cast<const char*>(w.bytes.data()), w.bytes.size());
    lua_setglobal(L, "file_text");
    run("bytes = UserFileBytes(file_text)");
    // Mode 1 equals GraphLibrary.LOAD_MODE. Mode 2 is refused, and the count of 1 after it shows
    // that the refused call left the loaded slot in place.
    EXPECT_TRUE(truth("lib:load(bytes, 1)"));
    EXPECT_FALSE(truth("lib:load(bytes, 2)"));
    EXPECT_EQ(number("lib:count()"), 1);
    run("s = lib:find_slot(1024)");
    EXPECT_EQ(text("s.name"), "first");
    EXPECT_EQ(text("s.short_name"), "text");
    EXPECT_TRUE(truth("lib:find_slot(5) == nil"));
    EXPECT_TRUE(truth("lib:contains(s)"));
    // The copy gets the next free id: 1024 is taken, so it is 1025. Its name is the source's with
    // " copy" added.
    EXPECT_EQ(number("lib:duplicate(1024)"), 1025);
    EXPECT_EQ(text("lib:find_slot(1025).name"), "first copy");
    run("gr = SetupGraph() gr:set_int_param(0, 77)");
    EXPECT_TRUE(truth("lib:replace_graph(s, gr)"));
    // The slot is looked up again by id, so the 77 is read from the library and not from `gr`.
    EXPECT_EQ(number("lib:find_slot(1024):graph():int_param(0)"), 77);
    EXPECT_EQ(number("lib:find_id_by_document(-1)"), -1);
    run("lib:remove(1025)");
    EXPECT_EQ(number("lib:count()"), 1);
    run("d = UserFileDescriptor()");
    EXPECT_NE(run_error("lib:save(nil, d, nil, nil)").find("unsafe"), std::string::npos);
    // The library is emptied, dropped and collected inside the test, so its release runs while the
    // script state is still open.
    run("lib:clear() lib = nil");
    collect();
}

// Pins the table form of an item in both directions. The two are not mirror images: push_table
// writes variant and flag_b, while from_table leaves the item's own values of these alone.
TEST_F(SetupGraphScript, ItemsConvertToAndFromTables) {
    SetupItem native;
    native.id = -1;  // 0xFFFFFFFF
    native.item_kind = 7;
    native.value = 200;
    native.active = 0;
    native.flag = 1;
    const uint8_t tb[3] = {1, 2, 3};
    std::memcpy(native.triple_b, tb, 3);
    LuaStackRef out{nullptr, 0};
    // push_table takes no state and works on the global one, so the global is pointed at the
    // fixture's state for this call and put back at once for the code that runs later.
    lua_State* const saved = g_script_state;
    g_script_state = L;
    const int top = lua_gettop(L);
    native.push_table(out);
    g_script_state = saved;
    ASSERT_EQ(out.state, L);
    // One value was pushed, directly above the old top. lua_setglobal then pops it, which leaves
    // the stack balanced.
    EXPECT_EQ(out.index, top + 1);
    lua_setglobal(L, "t");
    // The id is signed in C++ and unsigned in scripts, so -1 appears as 4294967295.
    EXPECT_EQ(number("t.item_id"), 4294967295.0);
    // The table uses other names than the struct: value becomes variant, active becomes flag_a and
    // flag becomes flag_b.
    EXPECT_TRUE(truth("t.item_type == SetupItemKind[7] and t.variant == 200 and t.flag_b and not t.flag_a"));
    EXPECT_TRUE(truth("t.triple_1.r == 1 and t.triple_1.g == 2 and t.triple_1.b == 3 and t.triple_3.b == 0"));

    // In: triples (low 8 bits), item_id (low 32 bits), item_type and flag_a; variant and flag_b kept.
    run("item = SetupItem() t.triple_2.g = 300 t.item_id = 4294967296 + 40 t.flag_a = 1 t.variant = 9 t.flag_b = false "
        "item:from_table(t)");
    // Only the low 32 bits of 4294967336 are kept, which leaves 40.
    EXPECT_EQ(number("item.item_id"), 40);
    // The component 300 keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_TRUE(truth("item.type == SetupItemKind[7] and item.triple_2.y == 44 and item.triple_1.z == 3"));
    run("back = item:to_table()");
    EXPECT_TRUE(truth("back.flag_a and back.variant == 0 and not back.flag_b"));
    // Missing triples or components, or wrong types, are script errors; the item is unchanged.
    for (const char* code : {"item:from_table({item_id = 1, item_type = 2})",
                             "local c = item:to_table() c.triple_3 = {r = 1, g = 2} item:from_table(c)",
                             "local c = item:to_table() c.item_id = 'x' item:from_table(c)",
                             "local c = item:to_table() c.item_type = {} item:from_table(c)"})
        EXPECT_FALSE(run_error(code).empty()) << code;
    // The first bad table carried item_id = 1 and the id is still 40, so the fields are checked
    // before the first one is written.
    EXPECT_EQ(number("item.item_id"), 40);
}

TEST_F(SetupGraphScript, ItemTriplesAreThreeByteValues) {
    // set_triple counts from 1 while the members are numbered from 0, so position 1 is triple_0.
    run("item = SetupItem() item.triple_3 = Byte3(7, 8, 9) item:set_triple(1, Byte3(4, 5, 6))");
    EXPECT_TRUE(truth("item.triple_3.x == 7 and item.triple_3.z == 9 and item.triple_0.y == 5"));
    // Positions 0 and 5 lie outside the four triples and are ignored without an error, as the
    // unchanged values below show.
    run("item:set_triple(0, Byte3(1, 1, 1)) item:set_triple(5, Byte3(1, 1, 1))");
    EXPECT_TRUE(truth("item.triple_0.x == 4 and item.triple_3.x == 7 and item.triple_1.x == 0"));
    run("v = item.triple_3 v.x = 99");  // a copy
    EXPECT_EQ(number("item.triple_3.x"), 7);
    EXPECT_FALSE(run_error("item.triple_0 = 5").empty());
    run("item.item_id = 4294967295");
    EXPECT_EQ(number("item.item_id"), 4294967295.0);
    // The member checks its range, unlike from_table, which cuts the value to 32 bits. The failed
    // write leaves the old value.
    EXPECT_NE(run_error("item.item_id = -1").find("item_id: integer from 0 to 4294967295 expected, got -1"), std::string::npos);
    EXPECT_EQ(number("item.item_id"), 4294967295.0);
}

}  // namespace
