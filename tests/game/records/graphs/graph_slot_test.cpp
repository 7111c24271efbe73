/*
 * Checks how a graph slot translates the graphic ids it holds, builds searchable and masked names
 * from its texts, and shows the same behaviour to Lua. Item ids local to a scene's store are
 * exchanged for the published ids in the item headers, and resolving against the same store turns
 * them back. The id tests share one fixture, which pairs a scene holding one published and one
 * unpublished item with a constructed slot. The script tests drive the bound classes through short
 * Lua runs and read the results back as numbers, texts or errors.
 */
#include "game/bindings/graph_slot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/bindings/graph_constants.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_graph_slot_class;
extern LuaBoundClass g_vector_scene_class;

namespace {

// Only the first item gets a linked header with a document id, so each test has one local id that
// can be translated and one that cannot. The slot's graph is released by the destructor, also
// after a test has already released it, so release_graph has to accept a second call.
struct SlotFixture {
    std::unique_ptr<VectorScene> scene = std::make_unique<VectorScene>();
    GraphSlot slot;
    int32_t published_item = 0, unpublished_item = 0;
    static constexpr int32_t kPublished = 0x400123;

    SlotFixture() {
        slot.construct();
        published_item = scene->store_a.add("shown");
        unpublished_item = scene->store_a.add("private");
        GraphicHeader& h = scene->store_a.find_by_id(published_item)->header;
        h.linked = 1, h.ref_a = 3, h.ref_b = 4, h.document_id = kPublished;
    }
    ~SlotFixture() { slot.release_graph(); }
    // Reads through slot.graph, as set_ref does, so neither may be used once the graph has been
    // released.
    uint32_t ref(int32_t r) const { return slot.graph->graphic_ref(r).id; }
    void set_ref(int32_t r, uint32_t id) { slot.graph->graphic_ref(r).id = id; }
};

TEST(GraphSlotIds, RemapPublishesLocalIdsAndResolveTurnsThemBack) {
    SlotFixture f;
    // Items must be numbered from 1024 up to stay apart from small built-in ids such as the 5 and
    // 7 set below, which remapping leaves alone.
    ASSERT_GE(f.published_item, 1024);
    f.slot.graphic_id = -1;
    f.set_ref(0, 5);
    f.set_ref(4, 7);
    f.set_ref(1, static_cast<uint32_t>(f.published_item));
    f.set_ref(2, static_cast<uint32_t>(f.unpublished_item));
    f.set_ref(3, 0x400999);  // published, but nothing in the slot publishes it
    f.set_ref(5, SlotFixture::kPublished);  // published and listed: kept
    f.set_ref(6, 0xFFFFFFFFu);

    DynArray4 ids;
    ids.init(-1);
    f.slot.collect_published_ids(ids, f.scene.get());
    // Visiting order: own id, refs 4, 5, 6, 0, 1, 2, 3.
    ASSERT_EQ(ids.count, 3);
    // Repeats are kept: refs 5 and 1 lead to the same published id, and each adds its own entry.
    // Built-in ids, the unpublished item and the empty values add nothing.
    EXPECT_EQ(ids.as<int32_t>(0), SlotFixture::kPublished);  // ref 5
    EXPECT_EQ(ids.as<int32_t>(1), SlotFixture::kPublished);  // ref 1 through its item
    EXPECT_EQ(ids.as<int32_t>(2), 0x400999);                 // ref 3 unchanged
    ids.release();

    f.slot.remap_graphic_ids(f.scene.get());
    // An id of -1 becomes 0, both here and in ref 6, while a local id without a published one
    // becomes 0xFFFFFFFF, as in ref 2. The two results must not be mixed up.
    EXPECT_EQ(f.slot.graphic_id, 0);
    EXPECT_EQ(f.ref(0), 5u);
    EXPECT_EQ(f.ref(4), 7u);
    EXPECT_EQ(f.ref(1), static_cast<uint32_t>(SlotFixture::kPublished));
    EXPECT_EQ(f.ref(2), 0xFFFFFFFFu);
    EXPECT_EQ(f.ref(3), 0x400999u);  // listed: collected from itself
    EXPECT_EQ(f.ref(5), static_cast<uint32_t>(SlotFixture::kPublished));
    EXPECT_EQ(f.ref(6), 0u);

    f.set_ref(3, 0x400777);  // a published id the store does not know stays
    f.slot.resolve_published_ids(*f.scene);
    EXPECT_EQ(f.ref(1), static_cast<uint32_t>(f.published_item));
    // Ref 5 held the published id from the start, yet it too ends as the local id. Resolving
    // therefore translates whatever published id the store knows, not just those that remapping
    // wrote.
    EXPECT_EQ(f.ref(5), static_cast<uint32_t>(f.published_item));
    EXPECT_EQ(f.ref(3), 0x400777u);
    EXPECT_EQ(f.ref(0), 5u);
}

TEST(GraphSlotIds, SlotWithoutAGraphCollectsNothing) {
    SlotFixture f;
    f.slot.release_graph();
    // The slot's own id names a published item, so the empty list below comes from the absent
    // graph and not from an id that has nothing to offer.
    f.slot.graphic_id = f.published_item;
    DynArray4 ids;
    ids.init(-1);
    f.slot.collect_published_ids(ids, f.scene.get());
    EXPECT_EQ(ids.count, 0);
    ids.release();
    f.slot.remap_graphic_ids(f.scene.get());
    // Remapping does not depend on the graph or on a filled list: the slot's own id is still
    // translated through the scene.
    EXPECT_EQ(f.slot.graphic_id, SlotFixture::kPublished);
}

TEST(GraphSlotIds, CollectGraphicIdsMapsTheGraphsReferences) {
    SlotFixture f;
    f.slot.graphic_id = 9;  // the slot's own id is not collected
    f.set_ref(0, 5);                                          // built-in: -1
    f.set_ref(1, static_cast<uint32_t>(f.published_item));    // its published id
    f.set_ref(2, static_cast<uint32_t>(f.unpublished_item));  // unpublished: -1
    f.set_ref(3, 0x400999);                                   // published ids are not local: skipped
    f.set_ref(4, 0);                                          // none
    f.set_ref(5, 3000);                                       // no item in the scene: skipped
    f.set_ref(6, 0xFFFFFFFFu);
    VectorIdMap map;
    ASSERT_TRUE(map.try_set(5, 77));  // an existing key takes the new value
    f.slot.collect_graphic_ids(f.scene.get(), map);
    // The three entries are 5, the published item and the unpublished one. Key 5 was there before
    // and is overwritten, from 77 to -1, not counted twice.
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(map.get(5).value, -1);
    EXPECT_EQ(map.get(f.published_item).value, SlotFixture::kPublished);
    EXPECT_EQ(map.get(f.unpublished_item).value, -1);
    EXPECT_FALSE(map.get(9).found);
    EXPECT_FALSE(map.get(3000).found);

    // A full map takes no new id and is never fatal; the ids it holds are still updated.
    VectorIdMap full;
    // Leaves exactly one place free, which key 5 takes on the next line. The filler keys start at
    // 100000 to keep clear of the small ids in the graph.
    for (int32_t k = 0; k + 1 < VectorIdMap::kLimit; ++k) ASSERT_TRUE(full.try_set(100000 + k, 1));
    ASSERT_TRUE(full.try_set(5, 3));
    ASSERT_TRUE(full.is_full());
    f.slot.collect_graphic_ids(f.scene.get(), full);
    EXPECT_EQ(full.get(5).value, -1);
    EXPECT_FALSE(full.get(f.published_item).found);

    f.slot.release_graph();
    VectorIdMap none;
    f.slot.collect_graphic_ids(f.scene.get(), none);
    EXPECT_EQ(none.count(), 0);
}

// The slot's name comes first, then its text, then the names of the graph's groups, joined with a
// comma and a space. Matching ignores case and finds the pattern anywhere in a text, and an empty
// pattern accepts each of them.
TEST(GraphSlotNames, MatchingNamesJoinsTheAcceptedTextsInOrder) {
    GraphSlot s;
    s.construct();
    s.set_name("Deep Cover");
    s.set_text("Slips");
    SetupGroup* g = graph_new<SetupGroup>();
    std::strcpy(g->name, "Cover ring");
    ASSERT_TRUE(s.graph->add_group(g));
    TextFilter filter;
    filter.construct();
    struct Case {
        const char* pattern;
        const char* joined;
    };
    for (const Case& c : {Case{"COVER", "Deep Cover, Cover ring"}, Case{"", "Deep Cover, Slips, Cover ring"},
                          Case{"slip", "Slips"}, Case{"gully", ""}}) {
        filter.set_pattern(c.pattern);
        // Even when nothing matches, as with "gully", the result is a handle to an empty text, so
        // it is read and released in the same way each round.
        NameHandle* joined = s.matching_names(filter);
        EXPECT_EQ(std::string(joined->c_str(), joined->length()), c.joined) << c.pattern;
        name_release(joined);
    }
    s.release_graph();
}

TEST(GraphSlotNames, MaskKeepsTheFirstCharacterAndEmptyNames) {
    GraphSlot s;
    s.construct();
    s.set_name("Alpha field");
    // Masking works on the slot's own two texts, so it has to succeed without a graph.
    s.release_graph();
    s.mask_names();
    EXPECT_EQ(std::string(s.name), std::string("A-") + kNameMaskWord);
    EXPECT_EQ(std::string(s.text), "");
    s.set_text("Bee");
    s.mask_names();
    EXPECT_EQ(std::string(s.text), std::string("B-") + kNameMaskWord);
}

class GraphSlotScript : public ScriptFixture {};

TEST_F(GraphSlotScript, MembersPropertiesAndConstants) {
    run("s = GraphSlot()");
    EXPECT_EQ(number("s.id"), -1);
    EXPECT_EQ(number("GraphSlot.name_max_length"), 29);
    EXPECT_EQ(number("GraphSlot.short_name_max_length"), 17);
    EXPECT_EQ(number("GraphSlot.extra_limit"), 15);
    EXPECT_EQ(number("no_graph_id"), -1);
    EXPECT_EQ(number("first_user_graph_id"), 1024);
    EXPECT_EQ(number("user_graph_capacity"), 128);
    // The end is exclusive: 1024 + 128 = 1152, so the last user graph id is 1151.
    EXPECT_EQ(number("user_graph_id_end"), 1152);
    run("s.name = string.rep('n', 40) s.short_name = string.rep('s', 40) s.graphic_id = -1");
    // Texts that are too long are cut to the limit without an error: 40 characters become 29 here
    // and 17 in the short name.
    EXPECT_EQ(text("s.name"), std::string(29, 'n'));
    EXPECT_EQ(text("s.short_name"), std::string(17, 's'));
    // The graphic id reads back unsigned, so -1 comes out as 2^32 - 1, whereas s.id above stays a
    // signed -1.
    EXPECT_EQ(number("s.graphic_id"), 4294967295.0);
    run("s.flag_bit1 = true");
    EXPECT_TRUE(truth("s.flag_bit1 and not s.flag_bit0"));
    // The bits are set and cleared independently. Bit 0 is left on because the copy made below is
    // checked for it.
    run("s.flag_bit0 = true s.flag_bit1 = false");
    EXPECT_TRUE(truth("s.flag_bit0 and not s.flag_bit1"));
    EXPECT_TRUE(truth("s:has_graph() and s:graph() ~= nil"));
    // The header reads as a copy of the slot's link (unlinked defaults on a new slot).
    EXPECT_EQ(number("s.header.document_id"), -1);
    EXPECT_TRUE(truth("s.header.document_id == s.document_id"));
    // The header can be read but not assigned from a script.
    EXPECT_FALSE(run_error("s.header = GraphicHeader()").empty());
    run("s:graph():set_int_param(0, 9) s.id = 1030 t = GraphSlot() t:set(s, false)");
    EXPECT_EQ(number("t.id"), 1030);
    EXPECT_TRUE(truth("t.name == s.name"));
    EXPECT_TRUE(truth("t.flag_bit0"));
    EXPECT_NE(number("t:graph():int_param(0)"), 9);  // the graph is not copied
    // With true as the second argument the graph's contents are copied as well, so the parameter 9
    // now arrives.
    run("t:set(s, true)");
    EXPECT_EQ(number("t:graph():int_param(0)"), 9);
    run("s:relabel()");
    // Relabelling from a script gives the masked form: the name was all n, so its first letter
    // remains in front of the mask word.
    EXPECT_EQ(text("s.name"), std::string("n-") + kNameMaskWord);
    EXPECT_FALSE(run_error("s:remap_graphic_ids(5)").empty());
    EXPECT_FALSE(run_error("s:set(5, true)").empty());
}

TEST_F(GraphSlotScript, NameFilterAndIdMapMethods) {
    SlotFixture f;
    // The fixture keeps ownership of the scene, so f has to outlive each script run that uses the
    // global.
    LuaBinding::push_object(L, &g_vector_scene_class.descriptor, f.scene.get());
    lua_setglobal(L, "scene");
    run("s = GraphSlot() s.name = 'Short leg' s.short_name = 'Leg' filter = TextFilter() filter.pattern = 'LEG'");
    EXPECT_EQ(text("s:matching_names(filter)"), "Short leg, Leg");
    // A plain string is not converted to a filter but raises an error.
    EXPECT_FALSE(run_error("s:matching_names('leg')").empty());

    run("s:graph():set_layer_ref_id(2, " + std::to_string(f.published_item) + ") m = VectorIdMap()");
    run("s:collect_graphic_ids(scene, m)");
    EXPECT_EQ(number("m:get(" + std::to_string(f.published_item) + ")"), SlotFixture::kPublished);
    // The reserved entries check their arguments and leave the map alone.
    run("n = VectorIdMap() s:reserved_a(scene, n) s:reserved_b(scene, n) s:reserved_c(scene, n, 3)");
    EXPECT_EQ(number("n.count"), 0);
    // Each call here has a missing or wrongly typed argument: no third value, a plain table in
    // place of the map, and a map in place of the scene.
    EXPECT_FALSE(run_error("s:reserved_c(scene, n)").empty());
    EXPECT_FALSE(run_error("s:collect_graphic_ids(scene, {})").empty());
    EXPECT_FALSE(run_error("s:reserved_a(n, n)").empty());
}

}  // namespace
