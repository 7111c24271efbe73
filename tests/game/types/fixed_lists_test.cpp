// Fixed lists: path distances, the segment-set query and the script views.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/types/fixed_lists.h"
#include "game/types/path_marks.h"
#include "tests/support/script_fixture.h"

namespace {

// Ground paths built by hand feed path_distances, its kernel and the segment-set query, and
// scripts then read the same native objects back. path_along_x supplies the paths: sample i lies
// at x = 2i with time 100i, so expected distances, positions and times follow from the sample
// number. The kernel test fills the component references itself, in the order the kernel reads
// them. The script tests write native fields between script calls, and each later call sees the
// new values.
std::unique_ptr<GroundPath> path_along_x(int n) {
    auto p = std::make_unique<GroundPath>();
    GroundPath::init(p.get());
    p->count = n;
    for (int i = 0; i < n; ++i) {
        p->samples[i].position[0] = 2.0f * i;
        p->samples[i].time = 100 * i;
    }
    return p;
}

TEST(PathDistances, SegmentsThenSamples) {
    auto path = path_along_x(3);  // (0,0) (2,0) (4,0)
    FloatListPair80 out;
    const float a[2] = {3.0f, 4.0f};
    path_distances(path.get(), a, &out);
    // Three samples give three entries in each list: the first holds the first sample's distance
    // and then two segment distances, the second holds one distance per sample.
    ASSERT_EQ(out.lists[0].count, 3);
    ASSERT_EQ(out.lists[1].count, 3);
    EXPECT_FLOAT_EQ(out.lists[0].items[0], 5.0f);  // both lists begin with the first sample
    EXPECT_FLOAT_EQ(out.lists[1].items[0], 5.0f);
    EXPECT_FLOAT_EQ(out.lists[0].items[1], std::hypot(1.0f, 4.0f));  // clamped to the segment's end
    EXPECT_FLOAT_EQ(out.lists[0].items[2], 4.0f);                    // foot of the perpendicular at x = 3
    EXPECT_FLOAT_EQ(out.lists[1].items[2], std::hypot(1.0f, 4.0f));
    // The same out is used again, so the counts must be reset to 0 and not keep the 3 entries of
    // the first call.
    path->count = 0;
    path_distances(path.get(), a, &out);
    EXPECT_EQ(out.lists[0].count, 0);
    EXPECT_EQ(out.lists[1].count, 0);
}

TEST(PathDistances, KernelUsesTheEntityAtItsPosition) {
    auto path = path_along_x(2);
    EntityList list = EntityList::make();
    // context.argument is an index into this list, not an entity number: argument 0 means entity 9
    // and argument 1 means entity 4. Only entity 4 gets a position and a target.
    list.push(9);
    list.push(4);
    ComponentTable* positions = ComponentTable::create(4, 8, 16);
    ComponentTable* lists = ComponentTable::create(8, sizeof(FloatListPair80), 16);
    auto* p = static_cast<float*>(positions->insert(4));
    // Entity 4 stands at (0, 1), so its distance to the second sample at (2, 0) is hypot(2, 1).
    p[0] = 0.0f;
    p[1] = 1.0f;
    auto* target = static_cast<FloatListPair80*>(lists->insert(4));
    FloatListPair80::init(target);
    EntityContext context{};
    ComponentRef in[3] = {{sizeof(GroundPath), path.get()},
                          {sizeof list, &list},
                          {static_cast<int64_t>(positions->byte_size()), positions}};
    ComponentRef out[1] = {{static_cast<int64_t>(lists->byte_size()), lists}};
    context.argument = 2;  // past the list: nothing
    path_distance_kernel(0.0f, &context, in, nullptr, out);
    EXPECT_EQ(target->lists[0].count, 0);
    context.argument = 0;  // entity 9 has no position: skipped
    path_distance_kernel(0.0f, &context, in, nullptr, out);
    EXPECT_EQ(target->lists[0].count, 0);
    context.argument = 1;
    path_distance_kernel(0.0f, &context, in, nullptr, out);
    EXPECT_EQ(target->lists[0].count, 2);
    EXPECT_FLOAT_EQ(target->lists[1].items[1], std::hypot(2.0f, 1.0f));
    ComponentTable::destroy(positions);
    ComponentTable::destroy(lists);
}

class FixedListScript : public ScriptFixture {
protected:
    std::unique_ptr<GroundPath> path = path_along_x(10);
    std::unique_ptr<SegmentSet> set = std::make_unique<SegmentSet>();
    void SetUp() override {
        ScriptFixture::SetUp();
        SegmentSet::init(set.get());
        LuaBinding::push_object(L, &g_ground_path_class.descriptor, path.get());
        lua_setglobal(L, "path");
        LuaBinding::push_object(L, &g_segment_set_class.descriptor, set.get());
        lua_setglobal(L, "set");
    }
};

TEST_F(FixedListScript, QueryPicksTheSmallestComponentInThePathRange) {
    // Every component starts at 20, so only the values lowered below can be picked.
    for (int i = 0; i < 80; ++i) set->items.items[i] = {20.0f, 20.0f, 20.0f, 20.0f};
    set->items.count = 80;
    set->items.items[3].w = 2.0f;
    set->items.items[5].w = 2.0f;  // a later item wins the tie
    set->items.items[4].y = 1.0f;
    // The range covers items 2 to 6, which takes in the lowered items 3, 4 and 5.
    path->pairs[1] = {2, 6};
    // Item 4 has y = 1, less than the w = 2 of items 3 and 5, yet 5 is the answer: selector 1
    // compares w here, and selector 2 below compares y.
    run("q = set:query(path, 1, 'wait', Int64Value(100))");
    EXPECT_EQ(number("q.middle"), 5);
    EXPECT_EQ(number("q.end_index"), 5);
    // Sample 5 has time 500; less the 100 ticks passed in, that is 400 ticks or 0.4 seconds. Its x
    // is 2 * 5 = 10.
    EXPECT_EQ(number("q.start_seconds"), 0.4);
    EXPECT_EQ(number("q.start_position.x"), 10);
    EXPECT_EQ(number("set:query(path, 2, 'yard', Int64Value(0)).middle"), 4);
    // A stored range in the further list wins; the middle is one past its start when it spans more.
    set->lists[3].count = 1;
    set->lists[3].items[0] = {1, 7};
    EXPECT_EQ(number("set:query(path, 2, 'x', Int64Value(0)).middle"), 2);
    EXPECT_TRUE(truth("set:query(path, 5, 'x', Int64Value(0)) == nil"));
    // A path range beyond the items is scanned only inside them; every value above the cap: nil.
    path->pairs[1] = {70, 5000};
    EXPECT_TRUE(truth("set:query(path, 1, 'x', Int64Value(0)) == nil"));
    path->pairs[1] = {-1, -1};
    // lists[3] still holds its range from above, so nil here also shows that selector 1 does not
    // read that list.
    EXPECT_TRUE(truth("set:query(path, 1, 'x', Int64Value(0)) == nil"));
}

TEST_F(FixedListScript, ViewsAndEvaluate) {
    set->lists[0].count = 1;
    set->lists[0].items[0] = {-1, -1};
    set->lists[4].count = 1;
    // Scripts see stored indices one higher, so (3, 4) reads as 4 and 5. The same native list is
    // reached both as pairs4[3] and as list(3).
    set->lists[4].items[0] = {3, 4};
    EXPECT_EQ(number("set.pairs2[1][1].first"), 0);  // (-1, -1) reads (0, 0)
    EXPECT_EQ(number("#set.pairs2[2]"), 0);
    EXPECT_EQ(number("set.pairs4[3][1].last"), 5);
    EXPECT_EQ(number("set:list(3)[1].first"), 4);
    EXPECT_EQ(number("#set:list(9)"), 0);
    EXPECT_EQ(number("#set.items"), 0);
    EXPECT_EQ(number("set:instance_size()"), 1632);
    EXPECT_EQ(number("SegmentSet4():instance_size()"), 1536);
    EXPECT_EQ(number("#FloatListPair80().values"), 0);
    run("r = FloatRecord8(); r.value3 = 2.5");
    EXPECT_EQ(number("r.value3"), 2.5);

    run("m = PathMarks()");
    run("return m", 1);
    // The global m keeps the object alive after the pop, so the pointer stays valid for the rest
    // of the test.
    auto* marks = static_cast<PathMarks*>(LuaBinding::to_native(L, &g_path_marks_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    // These values differ from what evaluate writes, so a reset can be told from a field left
    // alone.
    marks->a_start = 1;
    marks->mark_sample = 2;
    marks->point_present = 1;
    run("set:evaluate(path, m, 1)");
    EXPECT_EQ(marks->a_start, -1);
    // SegmentSet resets a_start and point_present but leaves mark_sample, while the SegmentSet4
    // call below sets it to -1.
    EXPECT_EQ(marks->mark_sample, 2);
    EXPECT_EQ(marks->point_present, 0);
    run("SegmentSet4():evaluate(path, m, 1)");
    EXPECT_EQ(marks->mark_sample, -1);
}

}  // namespace
