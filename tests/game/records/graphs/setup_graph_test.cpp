// The setup graph's model: defaults, the two deep copies, group and item lists and the nearest
// node searches.
#include <memory>

#include "graph_test_support.h"
#include "scene/script/interactive_assets.h"

using namespace graph_test;

namespace {

// Pins the start values that the rest of the code builds on. The scene tests, for example, get
// their slot choices from the integer parameters 1, -1, 3 and 0.
TEST(SetupGraph, NewGraphAndGroupHoldTheirDefaults) {
    SetupGraph g;
    EXPECT_EQ(g.group_count(), 0);
    EXPECT_EQ(g.item_count(), 0);
    EXPECT_EQ(g.int_params[0], 1);
    EXPECT_EQ(g.int_params[1], -1);
    EXPECT_EQ(g.int_params[2], 3);
    EXPECT_EQ(g.int_params[3], 0);
    for (uint8_t s : g.switches) EXPECT_EQ(s, 1);
    EXPECT_EQ(g.selection_b, 1);
    EXPECT_EQ(g.graphic_ref(6).scale[1], 1.0f);
    // A graph without groups counts as not complete, although no incomplete group exists.
    EXPECT_FALSE(g.all_groups_complete());

    SetupGroup group;
    // A new group has a description in each of its twenty slots, numbered by slot. A group made
    // from a template can have null ones instead.
    for (int32_t s = 0; s < 20; ++s) {
        ASSERT_NE(group.description(s), nullptr);
        EXPECT_EQ(group.description(s)->slot_index, s);
    }
    EXPECT_EQ(group.transforms[1].rotation[3], 1.0f);
    EXPECT_EQ(group.transforms[2].translation[0], 0.0f);
    EXPECT_EQ(group.level_a, 2);
    // The index is -1 until a graph takes the group and gives it a position.
    EXPECT_EQ(group.index, -1);
}

// Returns a heap graph that the caller must delete. The fields are set away from their defaults,
// so a copy that forgets one shows the default and a copy that takes too much shows the source's
// value.
SetupGraph* filled_graph() {
    auto* g = new SetupGraph();
    g->tag = 9;
    g->marked = 1;
    g->aux = 7;
    g->style = 2;
    g->option_a = 11;
    g->option_c = 3;
    g->extra = 8;
    g->preset[0] = 0xDEAD;
    g->int_params[2] = 55;
    g->float_params[1] = 2.5f;
    g->switches[2] = 0;
    g->selection_a = 30;
    g->layer_refs[2].id = 1500;
    g->layer_refs[2].angle = 1.25f;
    g->graphic_b.id = 77;
    g->graphic_b.offset[0] = 4.0f;
    SetupGroup* group = new_group();
    // The graph owns the group from here on. The pointer stays valid, so the fields can still be
    // filled in through it.
    g->add_group(group);
    group->flag = 1;
    group->set_name("source", 6);
    group->level_b = 4;
    group->description(3)->stored_int(5) = 123;
    group->layout->half_depth = 6.0f;
    SetupItem* item = new_item(5, 4, 1.0f, 1.0f);
    item->triple_c[1] = 9;
    item->flag = 1;
    item->active = 0;
    g->add_item(item);
    return g;
}

// Covers the full copy. The target's own tag, extra and preset survive, the remaining content is
// replaced, and groups, descriptions and items are built anew.
TEST(SetupGraph, AssignCopiesDeeplyAndKeepsTagExtraPreset) {
    std::unique_ptr<SetupGraph> src(filled_graph());
    SetupGraph dst;
    dst.add_item(new_item(99, 1, 0, 0));  // replaced by the copy
    // The three kept fields get values that differ from the source and from the defaults, so
    // keeping, copying and resetting can be told apart.
    dst.tag = 1;
    dst.extra = 2;
    dst.preset[0] = 0xBEEF;
    dst.assign(*src);
    EXPECT_EQ(dst.tag, 1);
    EXPECT_EQ(dst.extra, 2);
    EXPECT_EQ(dst.preset[0], 0xBEEFu);
    EXPECT_EQ(dst.marked, 1);
    EXPECT_EQ(dst.aux, 7);
    EXPECT_EQ(dst.style, 2);
    EXPECT_EQ(dst.switches[2], 0);
    EXPECT_EQ(dst.layer_refs[2].angle, 1.25f);
    EXPECT_EQ(dst.graphic_b.offset[0], 4.0f);
    ASSERT_EQ(dst.item_count(), 1);
    // Different addresses show that the node was cloned. Shared nodes would be freed twice, once
    // by each graph.
    EXPECT_NE(dst.item_at(0), src->item_at(0));
    EXPECT_EQ(dst.item_at(0)->id, 5);
    EXPECT_EQ(dst.item_at(0)->triple_c[1], 9);
    EXPECT_EQ(dst.item_at(0)->flag, 1);
    EXPECT_EQ(dst.item_at(0)->active, 0);
    ASSERT_EQ(dst.group_count(), 1);
    const SetupGroup* copy = dst.group_at(0);
    EXPECT_NE(copy, src->group_at(0));
    EXPECT_EQ(copy->flag, 0);  // the group flag is not carried
    EXPECT_STREQ(copy->name, "source");
    EXPECT_EQ(copy->level_b, 4);
    EXPECT_NE(copy->description(3), src->group_at(0)->description(3));
    EXPECT_EQ(copy->description(3)->stored_int(5), 123);
    EXPECT_EQ(copy->layout->half_depth, 6.0f);
    // The copy is independent of its source.
    src.reset();
    // The source has been deleted, so this read would touch freed memory if the description were
    // shared.
    EXPECT_EQ(dst.group_at(0)->description(3)->stored_int(5), 123);

    SetupGraph self;
    self.add_group(new_group());
    SetupGroup* before = self.group_at(0);
    // Assigning a graph to itself must do nothing. An assign that clears the target first would
    // destroy the very nodes it is about to copy, and the unchanged pointer shows that this did
    // not happen.
    self.assign(self);
    EXPECT_EQ(self.group_at(0), before);
}

// Covers the narrower copy: parameters, options, selections, reference ids, groups and items come
// across, while switches, style, aux, marked and tag stay as the target had them.
TEST(SetupGraph, CopyNodesFromCarriesOnlyTheStoredContent) {
    std::unique_ptr<SetupGraph> src(filled_graph());
    SetupGraph dst;
    // The target differs from the source in each field that must stay, for example switch 0, which
    // is 0 here and 1 in the source.
    dst.switches[0] = 0;
    dst.style = 1;
    dst.aux = 3;
    dst.layer_refs[2].angle = 9.0f;
    dst.graphic_b.offset[0] = -1.0f;
    dst.copy_nodes_from(*src);
    EXPECT_EQ(dst.switches[0], 0);
    // The source has switch 2 off, and the target keeps its default of 1.
    EXPECT_EQ(dst.switches[2], 1);
    EXPECT_EQ(dst.style, 1);
    EXPECT_EQ(dst.aux, 3);
    EXPECT_EQ(dst.marked, 0);
    EXPECT_EQ(dst.tag, 1);
    // Of a graphic reference only the id is taken. The angle 9 and the offset -1 of the target
    // remain beside the new ids.
    EXPECT_EQ(dst.layer_refs[2].id, 1500u);
    EXPECT_EQ(dst.layer_refs[2].angle, 9.0f);
    EXPECT_EQ(dst.graphic_b.id, 77u);
    EXPECT_EQ(dst.graphic_b.offset[0], -1.0f);
    EXPECT_EQ(dst.option_a, 11);
    EXPECT_EQ(dst.option_c, 3);
    EXPECT_EQ(dst.int_params[2], 55);
    EXPECT_EQ(dst.selection_a, 30);
    ASSERT_EQ(dst.group_count(), 1);
    EXPECT_EQ(dst.group_at(0)->description(3)->stored_int(5), 123);
    ASSERT_EQ(dst.item_count(), 1);
    EXPECT_EQ(dst.item_at(0)->id, 5);
}

// Follows a group built from a catalogue template, whose records come in any order and are placed
// by slot_index. Slots without a record stay null in the group, and copying or encoding fills them
// with defaults.
TEST(SetupGraph, TemplateGroupsPlaceRecordsBySlotAndCopyEmptySlotsAsDefaults) {
    InteractiveObjectDesc records[3];
    records[0].slot_index = 7;
    records[0].stored_int(0) = 70;
    records[1].slot_index = 25;  // outside the twenty slots: ignored
    records[2].slot_index = -1;
    GroupCatalogueEntry t{};
    t.name = StringPool::instance().intern("tmpl");
    t.kind_a = 2;
    t.kind_b = 6;
    t.descs.init(-1);
    // The array holds pointers to the local records, so these must stay alive until the group is
    // built.
    for (InteractiveObjectDesc& r : records) ASSERT_TRUE(t.descs.push(static_cast<void*>(&r)));
    SetupGroup* g = SetupGroup::from_interactive({t.name, t.kind_a, t.kind_b, &t.descs});
    EXPECT_EQ(g->choice_a, 2);
    EXPECT_EQ(g->choice_b, 6);
    EXPECT_STREQ(g->name, "tmpl");
    EXPECT_EQ(g->index, -1);
    // The array is released before the descriptions are read, so the group cannot depend on it.
    t.descs.release();
    name_release(t.name);
    ASSERT_NE(g->description(7), nullptr);
    EXPECT_EQ(g->description(7)->stored_int(0), 70);
    for (int32_t s = 0; s < 20; ++s) {
        if (s != 7) {
            EXPECT_EQ(g->description(s), nullptr) << s;
        }
    }

    SetupGraph graph;
    graph.add_group(g);
    SetupGraph copy;
    copy.assign(graph);
    // The source has 19 null slots and the copy has none: assign replaces a missing description
    // with a default one that carries its slot number.
    for (int32_t s = 0; s < 20; ++s) {
        ASSERT_NE(copy.group_at(0)->description(s), nullptr);
        EXPECT_EQ(copy.group_at(0)->description(s)->slot_index, s);
    }
    // Empty slots encode as default descriptions of their slot.
    const std::vector<uint8_t> bytes = encode(graph);
    // The descriptions start at byte 10 + 232 = 242 and take 245 bytes each. Slot 3 starts at 977,
    // and its slot index is the big-endian word 205 bytes in, at 1182. Slot 7's first stored
    // integer is at 1958.
    EXPECT_EQ(be32_at(bytes, 10 + 232 + 245 * 3 + 205), 3u);
    EXPECT_EQ(be32_at(bytes, 10 + 232 + 245 * 7 + 1), 70u);
}

// Covers who owns a group and how positions behave when the list changes.
TEST(SetupGraph, GroupListRules) {
    SetupGraph g;
    SetupGroup* a = new_group();
    EXPECT_TRUE(g.add_group(a));
    EXPECT_EQ(a->index, 0);
    SetupGroup* refused = new_group();
    // A second group is refused and stays with the caller, who has to delete it, as happens below.
    EXPECT_FALSE(g.add_group(refused));
    EXPECT_EQ(g.group_count(), 1);
    graph_delete(refused);

    // Three groups (only decoding and copies append to a graph that has some).
    SetupGraph three;
    for (int i = 0; i < 3; ++i) three.decode_be(blob_of(encode(g)), 0);
    ASSERT_EQ(three.group_count(), 3);
    SetupGroup* middle = three.group_at(1);
    SetupGroup* last = three.group_at(2);
    EXPECT_TRUE(three.remove_group(middle));
    EXPECT_EQ(three.group_count(), 2);
    EXPECT_EQ(three.group_at(1), last);
    // Removal closes the gap and gives the following group its new position as index.
    EXPECT_EQ(last->index, 1);
    // The group is searched for in the list, so removing it twice returns false and changes
    // nothing.
    EXPECT_FALSE(three.remove_group(middle));  // no longer held
    EXPECT_EQ(three.group_count(), 2);
    // A removed group belongs to the caller again.
    graph_delete(middle);

    three.group_at(0)->complete = 1;
    last->complete = 1;
    EXPECT_TRUE(three.all_groups_complete());
    last->complete = 0;
    EXPECT_FALSE(three.all_groups_complete());
}

// Covers item positions and the searches. They compare squared distances with a strict "below", so
// a node exactly at the limit is left out.
TEST(SetupGraph, ItemListsAndNearestSearches) {
    SetupGraph g;
    const float origin[2] = {0.0f, 0.0f};
    EXPECT_EQ(g.nearest_item(origin, nullptr), -1);
    SetupItem stranger;
    // Removing an item the graph does not hold gives null. A successful removal returns the item,
    // which the caller then owns.
    EXPECT_EQ(g.remove_item(&stranger), nullptr);

    // Squared horizontal distances from the origin (x and z; y ignored): 4, 4, 1, 9.
    g.add_item(new_item(1, 3, 2.0f, 0.0f));
    g.add_item(new_item(2, 3, 0.0f, -2.0f));
    g.add_item(new_item(3, 5, 1.0f, 0.0f));
    g.add_item(new_item(4, 3, 0.0f, 3.0f));
    // The nearest item is put 100 units lower. If height counted, it would lose to the others.
    g.item_at(2)->transform.translation[1] = -100.0f;
    EXPECT_EQ(g.count_items_of_kind(3), 3);
    EXPECT_EQ(g.nearest_item(origin, nullptr), 2);
    const float limit1 = 1.0f, limit4 = 4.0f, limit5 = 5.0f;
    EXPECT_EQ(g.nearest_item(origin, &limit1), -1);  // 1.0 is not below 1.0
    SetupItem* nearest = g.item_at(2);
    // The later item moves up one place, and the squared distances are now 4, 4 and 9.
    EXPECT_EQ(g.remove_item(nearest), nearest);
    graph_delete(nearest);
    EXPECT_EQ(g.nearest_item(origin, nullptr), 0);   // ties keep the earlier item
    EXPECT_EQ(g.nearest_item(origin, &limit4), -1);  // 4.0 excludes 4.0
    EXPECT_EQ(g.nearest_item(origin, &limit5), 0);

    DynArray4 within;
    within.init(-1);
    // The limit 9.5 takes in 4, 4 and 9, and the array receives 0-based positions in list order.
    g.items_within(origin, 9.5f, within);
    ASSERT_EQ(within.count, 3);
    EXPECT_EQ(within.as<int32_t>(2), 2);
    // The count is set back by hand so that the next result is seen on its own.
    within.count = 0;
    g.items_within(origin, 4.0f, within);
    EXPECT_EQ(within.count, 0);
    within.release();

    QuatTransform t = transform(0, 0, 0, 1, 7.0f, 0.0f, 0.0f);
    // The scale shows that set_item_transform replaces the whole transform and not just the
    // translation. The id stays.
    t.set_uniform_scale(2.0f);
    g.set_item_transform(1, t);
    EXPECT_EQ(g.item_at(1)->transform.translation[0], 7.0f);
    EXPECT_EQ(g.item_at(1)->transform.scale[0], 2.0f);
    EXPECT_EQ(g.item_at(1)->id, 2);

    SetupGraph groups;
    // The encoding of `g` has items but no groups, so the decoded graph is still free to accept
    // one group.
    groups.decode_be(blob_of(encode(g)), 0);
    SetupGroup* far = new_group();
    far->set_transform(transform(0, 0, 0, 1, 3, 0, 3));
    groups.add_group(far);
    EXPECT_EQ(groups.nearest_group(origin, nullptr), 0);
    // The group at (3, 3) has the squared distance 9 + 9 = 18, which is not below 18, so nothing
    // is found.
    const float limit18 = 18.0f;
    EXPECT_EQ(groups.nearest_group(origin, &limit18), -1);
}

TEST(SetupGraph, MarkAndTransfer) {
    SetupGraph g;
    EXPECT_FALSE(g.mark(nullptr));
    EXPECT_EQ(g.marked, 1);

    // Keeps the archive in memory. One transfer call serves both directions: it appends to the
    // stream while writing and copies from read_at while reading, so reads must follow the order
    // of the writes.
    struct Memory : GraphArchive {
        bool writing = true;
        std::vector<uint8_t> stream;
        size_t read_at = 0;
        bool is_writing() const override { return writing; }
        // The reported size is 0 and the read below still succeeds, so transfer must find the
        // length in the stream itself.
        uint32_t reported_size() override { return 0; }
        void transfer_u32(uint32_t& v) override {
            if (writing) {
                stream.insert(stream.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
            } else {
                std::memcpy(&v, &stream[read_at], 4);
                read_at += 4;
            }
        }
        void transfer_bytes(uint8_t* b, uint32_t n) override {
            if (writing) {
                stream.insert(stream.end(), b, b + n);
            } else {
                std::memcpy(b, &stream[read_at], n);
                read_at += n;
            }
        }
    } archive;
    g.add_item(new_item(31, 2, 0, 0));
    EXPECT_TRUE(g.transfer(archive));
    // The stream is a 4-byte length followed by the encoding of a graph with one item, 122 bytes.
    ASSERT_EQ(archive.stream.size(), 4u + 122u);
    uint32_t length;
    std::memcpy(&length, archive.stream.data(), 4);
    EXPECT_EQ(length, 122u);
    // The same archive is turned round for reading. Writing does not move read_at, so the read
    // starts at the length.
    archive.writing = false;
    SetupGraph back;
    EXPECT_TRUE(back.transfer(archive));
    ASSERT_EQ(back.item_count(), 1);
    EXPECT_EQ(back.item_at(0)->id, 31);

    NameHandle* name = SetupGraph::type_name();
    EXPECT_EQ(name->length(), 23u);
    // type_name hands the caller a reference, which has to be given back.
    name_release(name);
}

}  // namespace
