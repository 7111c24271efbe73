/*
 * Tests a collision world that keeps one box tree per layer, all drawing their nodes from one
 * shared pool. The early tests add and remove boxes and read the nodes directly to check shape,
 * refitting and refusals. The query tests swap a routine in the global pair table for one that
 * records or invents contacts, then compare what reaches it or the sink with worked values or a
 * brute-force search. The last ones cover time of impact, friction, drawing and scripts. The world
 * holds plain pointers, so objects must outlive it or be removed first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "geometry/collision_world.h"
#include "geometry/random.h"
#include "tests/support/script_fixture.h"

// Declared outside the unnamed namespace on purpose: inside it these would be separate variables
// with internal linkage and no definition.
extern LuaBoundClass g_collision_world_class;
extern LuaBoundClass g_collision_object_class;

namespace {

// The pair table is a flat square, indexed by the first shape's type times the type count plus the
// second's.
constexpr int kBoxPair = kCollisionBox * kCollisionShapeTypeCount + kCollisionBox;

// Makes a cube of half-size h centred at (x, y, z). With the default mask of 0 the box can still
// be found by queries but finds nothing itself. The caller owns it.
std::unique_ptr<CollisionBox> box_at(float x, float y, float z, float h, int32_t layer, uint32_t mask = 0) {
    auto b = std::make_unique<CollisionBox>(Float4{h, h, h, 0});
    b->local = Mat4::translation(x, y, z);
    b->layer = layer;
    b->layer_mask = mask;
    return b;
}

// Replaces one pair routine for the life of the object.
struct RoutineOverride {
    int index;
    CollisionPairRoutine saved;
    RoutineOverride(int i, CollisionPairRoutine r) : index(i), saved(g_collision_pair_routines[i]) {
        g_collision_pair_routines[i] = r;
    }
    ~RoutineOverride() { g_collision_pair_routines[index] = saved; }
};

// Filled by record_pair and never emptied by it, so each test clears it before a query.
std::vector<CollisionObject*> g_visited;
// Notes the object found and adds no candidate, so the sink stays empty and its limit can't prune
// the search.
void record_pair(CollisionObject*, const Mat4&, const Mat4&, CollisionObject* b, const Mat4&, ArenaScope*,
                 ContactCandidateList*) {
    g_visited.push_back(b);
}

TEST(CollisionWorldTest, LeavesAndParentsComeFromThePool) {
    auto a = box_at(0, 0, 0, 1, 3), b = box_at(5, 0, 0, 1, 3);
    CollisionWorld w;  // after its objects: the world is torn down first
    EXPECT_STREQ(w.pool.name, "collision world nodes");
    ASSERT_TRUE(w.add_object(a.get()));
    // The tree names its root by index into the pool block while an object keeps a pointer to its
    // leaf, hence the subtraction.
    EXPECT_EQ(w.tree(3).root, a->leaf - w.pool.block);
    ASSERT_TRUE(w.add_object(b.get()));
    // Two leaves and the parent that joins them.
    EXPECT_EQ(w.pool.used, 3);
    const BoxNode& root = w.pool.block[w.tree(3).root];
    EXPECT_FALSE(root.is_leaf());
    // The parent box is the union of a, from -1 to 1, and b, from 4 to 6.
    EXPECT_EQ(root.min.x, -1.0f);
    EXPECT_EQ(root.max.x, 6.0f);
    EXPECT_EQ(a->references, 1);
    EXPECT_TRUE(w.remove_object(a.get()));
    // Removal frees the leaf and its parent, and the sibling moves up to be the root. The
    // high-water mark keeps the peak of 3.
    EXPECT_EQ(w.pool.used, 1);
    EXPECT_EQ(w.pool.high_water, 3);
    EXPECT_EQ(w.tree(3).root, b->leaf - w.pool.block);
    EXPECT_EQ(w.pool.block[w.tree(3).root].parent, -1);
    EXPECT_EQ(a->leaf, nullptr);
    EXPECT_EQ(a->in_world, 0);
    EXPECT_EQ(w.objects, b.get());
}

TEST(CollisionWorldTest, TiesDescendToChildTwo) {
    auto left = box_at(-10, 0, 0, 1, 0), right = box_at(10, 0, 0, 1, 0), middle = box_at(0, 0, 0, 1, 0);
    CollisionWorld w;
    // The order of insertion matters. The first two boxes lie at equal distances on either side of
    // the third, so its descent is a tie.
    for (auto* o : {left.get(), right.get(), middle.get()}) ASSERT_TRUE(w.add_object(o));
    const BoxNode* n = w.pool.block;
    const BoxNode& root = n[w.tree(0).root];
    EXPECT_EQ(&n[root.child1], left->leaf);
    const BoxNode& inner = n[root.child2];
    EXPECT_EQ(&n[inner.child1], right->leaf);
    EXPECT_EQ(&n[inner.child2], middle->leaf);
    // The new parent joins middle, from -1 to 1, with right, from 9 to 11.
    EXPECT_EQ(inner.min.x, -1.0f);
    EXPECT_EQ(inner.max.x, 11.0f);
}

TEST(CollisionWorldTest, RemovalRefitStopsWhenCentresBarelyMove) {
    auto a = box_at(0, 0, 0, 1, 0), b = box_at(10, 0, 0, 1, 0), e = box_at(9, 0, 0, 1, 0);
    auto c = box_at(10.0001f, 0, 0, 1, 0);  // sticks out of b by a hair
    CollisionWorld w;
    for (auto* o : {a.get(), b.get(), e.get(), c.get()}) ASSERT_TRUE(w.add_object(o));
    // Nodes sit in a fixed block, so these references stay good across the removal. It frees only
    // c's leaf and the parent that joined b and c.
    const BoxNode* n = w.pool.block;
    const BoxNode& root = n[w.tree(0).root];
    const BoxNode& b_side = n[root.child2];  // holds e and the pair of b and c
    const float grown = root.max.x;
    EXPECT_GT(grown, 11.0f);
    EXPECT_EQ(b_side.max.x, grown);
    ASSERT_TRUE(w.remove_object(c.get()));
    // The first ancestor is refitted; its centre moved less than the threshold, so the root keeps
    // its slightly larger box, which still encloses everything.
    EXPECT_EQ(b_side.max.x, 11.0f);
    EXPECT_EQ(root.max.x, grown);
    // Four leaves and three parents made 7 nodes, and removing one object returns two of them.
    EXPECT_EQ(w.pool.used, 5);
}

TEST(CollisionWorldTest, RefusesWhatWouldBreakIt) {
    std::vector<std::unique_ptr<CollisionBox>> boxes;
    CollisionWorld w, other;
    for (int i = 0; i < 256; ++i) {
        boxes.push_back(box_at(static_cast<float>(i) * 3, 0, 0, 1, 7));
        ASSERT_TRUE(w.add_object(boxes.back().get())) << i;
    }
    // 256 leaves need 255 parents, which gives 511 nodes.
    EXPECT_EQ(w.pool.used, 511);
    auto extra = box_at(0, 0, 0, 1, 7), elsewhere = box_at(0, 0, 0, 1, 8), bad_layer = box_at(0, 0, 0, 1, 22);
    EXPECT_FALSE(w.add_object(extra.get()));
    // Another layer has its own tree but draws on the same pool, so a full pool refuses it too.
    EXPECT_FALSE(w.add_object(elsewhere.get()));
    // Tried on the empty world so that the refusal is due to the layer alone; 21 is the highest
    // valid one.
    EXPECT_FALSE(other.add_object(bad_layer.get()));
    EXPECT_FALSE(w.add_object(boxes[0].get()));      // already in this world
    EXPECT_FALSE(other.add_object(boxes[1].get()));  // already in another
    EXPECT_FALSE(other.remove_object(boxes[1].get()));
    EXPECT_TRUE(boxes[1]->in_world);
    EXPECT_EQ(w.pool.used, 511);
    CollisionObjectList list;
    // The count covers slot 1, which is left unset between two objects. The node count falls by
    // four, two for each real object, so the gap is passed over.
    list.count = 3;
    list.objects[0] = boxes[0].get();
    list.objects[2] = boxes[2].get();
    EXPECT_TRUE(w.remove_objects(list));
    EXPECT_EQ(w.pool.used, 507);
    EXPECT_TRUE(w.add_objects(list));
    EXPECT_EQ(w.pool.used, 511);
}

TEST(CollisionWorldTest, LastReleaseMayDestroy) {
    struct Counted : CollisionBox {
        int* destroyed;
        int* first;
        Counted(int* d, int* f) : CollisionBox({1, 1, 1, 0}), destroyed(d), first(f) {}
        void on_first_reference() override { ++*first; }
        // Returning true asks the world to call destroy once the last reference is gone.
        bool release_last() override { return true; }
        // Only counts the call, because the object lives on the test's stack and must not be
        // deleted.
        void destroy() override { ++*destroyed; }
    };
    int destroyed = 0, first = 0;
    Counted c(&destroyed, &first);
    {
        CollisionWorld w;
        ASSERT_TRUE(w.add_object(&c));
        EXPECT_EQ(first, 1);
        EXPECT_EQ(destroyed, 0);
    }  // the world removes its objects when destroyed
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.references, 0);
}

// Compares the tree search with a plain loop over all boxes, on random scenes that repeat for a
// given seed.
TEST(CollisionWorldTest, SeededScenesGiveThePairsOfAFullTest) {
    RoutineOverride over(kBoxPair, record_pair);
    size_t total = 0;
    for (int32_t seed : {1, 2, 3, 77}) {
        // The generator advances this copy with each draw, so adding or reordering draws changes
        // every scene after that point.
        int32_t s = seed;
        std::vector<std::unique_ptr<CollisionBox>> boxes;
        CollisionWorld w;
        for (int i = 0; i < 250; ++i) {
            const float x = lcg31_next_range(s, -100, 100), y = lcg31_next_range(s, -100, 100),
                        z = lcg31_next_range(s, -20, 20);
            boxes.push_back(box_at(x, y, z, lcg31_next_range(s, 0.5f, 6), lcg31_next_below(s, 22),
                                   static_cast<uint32_t>(lcg31_next_bits23(s))));
            ASSERT_TRUE(w.add_object(boxes.back().get()));
        }
        // Move some so that their leaves are refitted and reinserted.
        for (int i = 0; i < 250; i += 7) {
            boxes[i]->local.m[0][3] += lcg31_next_range(s, -30, 30);
            // The tree keeps the old bounds until it is told, so the update must follow each
            // change to local.
            w.update_object(boxes[i].get());
        }
        for (int q = 0; q < 40; ++q) {
            // This box supplies only the layer and mask; the region searched is qmin to qmax. The
            // shift clears bit 0, so no query asks for layer 0.
            auto query = box_at(0, 0, 0, 1, lcg31_next_below(s, 22), static_cast<uint32_t>(lcg31_next_bits23(s)) << 1);
            const Float4 c{lcg31_next_range(s, -100, 100), lcg31_next_range(s, -100, 100), lcg31_next_range(s, -20, 20), 0};
            const float h = lcg31_next_range(s, 1, 40);
            const Float4 qmin = c - Float4{h, h, h, 0}, qmax = c + Float4{h, h, h, 0};
            g_visited.clear();
            ContactSink sink;
            w.collide_pairs(query.get(), qmin, qmax, nullptr, Mat4::identity(), Mat4::identity(), nullptr, &sink);
            // Multisets, so that an object visited twice counts as a mismatch.
            std::multiset<CollisionObject*> got(g_visited.begin(), g_visited.end()), expected;
            for (auto& b : boxes) {
                Float4 bmin, bmax;
                b->world_bounds(b->local, &bmin, &bmax);
                const bool layer_wanted = (query->layer_mask >> b->layer) & 1;
                // Either side's mask can admit a pair, but the search walks only the layers in the
                // query's own mask. A box whose mask wants the query is therefore not found unless
                // the query wants it as well.
                const bool pair_wanted = ((b->layer_mask >> query->layer) & 1) || layer_wanted;
                // Boxes that only touch count as overlapping.
                const bool overlap = bmin.x <= qmax.x && qmin.x <= bmax.x && bmin.y <= qmax.y && qmin.y <= bmax.y &&
                                     bmin.z <= qmax.z && qmin.z <= bmax.z;
                if (layer_wanted && pair_wanted && overlap) expected.insert(b.get());
            }
            EXPECT_EQ(got, expected) << "seed " << seed << " query " << q;
            total += expected.size();
        }
        // A mask without bits visits nothing.
        auto blind = box_at(0, 0, 0, 1, 0, 0);
        g_visited.clear();
        ContactSink sink;
        w.collide_pairs(blind.get(), {-1e6f, -1e6f, -1e6f, 0}, {1e6f, 1e6f, 1e6f, 0}, nullptr, Mat4::identity(),
                        Mat4::identity(), nullptr, &sink);
        EXPECT_TRUE(g_visited.empty());
    }
    EXPECT_GT(total, 100u);  // the scenes do produce pairs
}

void four_candidates(CollisionObject*, const Mat4&, const Mat4&, CollisionObject*, const Mat4&, ArenaScope*,
                     ContactCandidateList* out) {
    // The same v is stored as the candidate's value and as the x of its first vector.
    for (float v : {0.5f, 0.3f, 0.7f, 0.3f}) out->add({{v, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, v});
    EXPECT_FALSE(out->add({}));  // a fifth does not fit
}

TEST(CollisionWorldTest, CandidatesAboveTheSinkLimitAreDropped) {
    RoutineOverride over(kBoxPair, four_candidates);
    auto target = box_at(0, 0, 0, 1, 2);
    CollisionWorld w;
    ASSERT_TRUE(w.add_object(target.get()));
    auto query = box_at(0, 0, 0, 1, 0, 1u << 2);
    ContactSink sink;
    EXPECT_EQ(sink.limit(), ContactSink::kEmptyLimit);
    w.collide_pairs(query.get(), {-1, -1, -1, 0}, {1, 1, 1, 0}, nullptr, Mat4::identity(), Mat4::identity(), nullptr,
                    &sink);
    // The limit follows the lowest value accepted so far. 0.5 and 0.3 get in, 0.7 is above 0.3 and
    // is dropped, and the second 0.3 equals the limit and is kept. Earlier reports stay even when
    // a lower one arrives.
    ASSERT_EQ(sink.count, 3);
    EXPECT_EQ(sink.reports[0].value, 0.5f);
    EXPECT_EQ(sink.reports[1].value, 0.3f);
    EXPECT_EQ(sink.reports[2].value, 0.3f);
    // With no start tick or step given, the value counts as seconds: 0.5 x 1000.
    EXPECT_EQ(sink.reports[0].ticks, 500);
    EXPECT_EQ(sink.reports[0].first, query.get());
    EXPECT_EQ(sink.reports[0].second, target.get());
    EXPECT_EQ(sink.limit(), 0.3f);
}

TEST(CollisionWorldTest, SweptQueryBoxGrowsByFifteen) {
    RoutineOverride over(kBoxPair, record_pair);
    // A's box spans x -1 to 1 at T1 and 9 to 11 at T2; the swept box reaches x = 26 and y = 16.
    auto near_x = box_at(26.9f, 0, 0, 1, 4), far_x = box_at(27.1f, 0, 0, 1, 4);
    auto near_y = box_at(5, 16.9f, 0, 1, 4), far_y = box_at(5, 17.1f, 0, 1, 4);
    CollisionWorld w;
    for (auto* o : {near_x.get(), far_x.get(), near_y.get(), far_y.get()}) ASSERT_TRUE(w.add_object(o));
    auto a = box_at(0, 0, 0, 1, 0, 1u << 4);
    a->local = Mat4::identity();
    CollisionBody body{a.get()};
    g_visited.clear();
    ContactSink sink;
    w.collide_swept(body, Mat4::identity(), Mat4::translation(10, 0, 0), 100, 0.5f, nullptr, &sink);
    std::set<CollisionObject*> got(g_visited.begin(), g_visited.end());
    EXPECT_EQ(got, (std::set<CollisionObject*>{near_x.get(), near_y.get()}));
}

TEST(CollisionWorldTest, PairRoutinesFindTheTimeOfImpact) {
    CollisionWorld w;
    CollisionSphere still(1.0f), moving(1.0f);
    still.local = Mat4::translation(5, 0, 0);
    still.layer = 1;
    moving.layer_mask = 1u << 1;
    // Raised by half a unit, the wall spans y from -0.5 to 1.5, so the sphere moving along y = 0
    // meets its flat face at x = 4.
    auto wall = box_at(5, 0.5f, 0, 1, 1);
    ASSERT_TRUE(w.add_object(&still));
    ASSERT_TRUE(w.add_object(wall.get()));
    CollisionBody body{&moving};
    ContactSink sink;
    w.collide_swept(body, Mat4::identity(), Mat4::translation(10, 0, 0), 1000, 2.0f, nullptr, &sink);
    ASSERT_EQ(sink.count, 2);
    for (int i = 0; i < 2; ++i) {
        const ContactReport& r = sink.reports[i];
        // The motion covers 10 units, so a centre at x = 3 is 0.3 of the way.
        EXPECT_NEAR(r.value, 0.3f, 1e-5f);  // centre at x = 3 touches both
        EXPECT_NEAR(r.normal.x, -1.0f, 1e-5f);
        EXPECT_NEAR(r.centre.x, 3.0f, 1e-4f);
        EXPECT_EQ(r.owner, &body);
        EXPECT_EQ(r.ticks, 1000 + 600);  // 0.3 x 2 units of step, in ticks
    }
    // A trigger produces nothing.
    CollisionBox trigger({1, 1, 1, 0}, kCollisionTrigger);
    // The mask and the query box take in both objects, so the empty sink is due to the trigger
    // flag.
    trigger.layer_mask = 1u << 1;
    ContactSink none;
    w.collide_pairs(&trigger, {-10, -10, -10, 0}, {10, 10, 10, 0}, nullptr, Mat4::identity(), Mat4::identity(),
                    nullptr, &none);
    EXPECT_EQ(none.count, 0);
    // The world was declared before these shapes and so outlives them. They must be taken out
    // before they go out of scope.
    w.remove_object(&still);
    w.remove_object(wall.get());
}

TEST(CollisionWorldTest, FrictionStaysWithinItsLimit) {
    for (Float4 n : {Float4{0, 0, 1, 0}, Float4{0.6f, 0.8f, 0, 0}, Float4{0, -0.8f, 0.6f, 0}}) {
        Float4 t1, t2;
        plane_space(n, &t1, &t2);
        EXPECT_NEAR(dot3(t1, n), 0, 1e-6f);
        EXPECT_NEAR(dot3(t2, n), 0, 1e-6f);
        EXPECT_NEAR(dot3(t1, t2), 0, 1e-6f);
        EXPECT_NEAR(length3(t1), 1, 1e-6f);
        EXPECT_NEAR(length3(t2), 1, 1e-6f);
    }
    FrictionBody a{{0, 0, 0, 0}, {0, 0, 0, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, false, 1.0f, 0.5f};
    FrictionBody b = a;
    // A static body adds no inverse mass and receives no impulse, which leaves an effective mass
    // of 1 from body a.
    b.is_static = true;
    Float4 ja, jb;
    // Sliding at 0.1 along x: j = -0.1 / 1 within the limit 0.5 x 0.5 x 10.
    contact_friction_impulse({0, 0, 1, 0}, a, b, 10.0f, {0.1f, 0, 0, 0}, &ja, &jb);
    EXPECT_NEAR(ja.x, -0.1f, 1e-6f);
    EXPECT_EQ(jb.x, 0.0f);
    // Fast sliding is clamped to the limit 2.5.
    contact_friction_impulse({0, 0, 1, 0}, a, b, 10.0f, {0, 40, 0, 0}, &ja, &jb);
    // Stopping a slide of 40 would take -40, so the impulse is cut to the limit and keeps its
    // direction against the motion.
    EXPECT_NEAR(ja.y, -2.5f, 1e-5f);
    // No normal impulse, no friction.
    contact_friction_impulse({0, 0, 1, 0}, a, b, 0.0f, {0, 40, 0, 0}, &ja, &jb);
    EXPECT_EQ(ja.y, 0.0f);
}

// A box that counts its debug draws and keeps the context it was handed.
struct DrawnBox : CollisionBox {
    DrawnBox() : CollisionBox(Float4{1, 1, 1, 0}) {}
    void debug_draw(DebugDrawContext* context, const Mat4&, const Float4&, float value) override {
        ++draws;
        last_context = context;
        last_value = value;
    }
    int draws = 0;
    DebugDrawContext* last_context = nullptr;
    float last_value = 0.0f;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches would be counted
    // too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Without a debug-draw context nothing is drawn and the missing context is reported once by name,
// however often the world is drawn; with one, every object draws into it. The report is
// process-wide, so the first case runs in a fresh process.
TEST(CollisionWorldTest, DrawReportsAMissingContextOnceAndDrawsIntoAGivenOne) {
    // In this style the child process starts the test program anew, so a report already made in
    // this process can't hide the one being counted.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CollisionWorld w;
            DrawnBox b;
            w.add_object(&b);
            testing::internal::CaptureStderr();
            w.draw(0.5f);
            w.draw(0.5f);
            const std::string err = testing::internal::GetCapturedStderr();
            w.remove_object(&b);
            const bool once = occurrences(err, "CollisionWorld:draw") == 1 && occurrences(err, "'debug-draw context'") == 1;
            std::exit(once && b.draws == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    CollisionWorld w;
    DrawnBox b;
    w.add_object(&b);
    auto* context = reinterpret_cast<DebugDrawContext*>(&w);  // any address: the world only passes it on
    g_debug_draw_context = context;
    w.draw(0.25f);
    // Cleared at once because the global would otherwise keep pointing at a local world after the
    // test ends.
    g_debug_draw_context = nullptr;
    EXPECT_EQ(b.draws, 1);
    EXPECT_EQ(b.last_context, context);
    EXPECT_EQ(b.last_value, 0.25f);
    // The box is declared after the world and is destroyed first, so it has to leave the world by
    // hand.
    w.remove_object(&b);
}

class CollisionScriptTest : public ScriptFixture {};

TEST_F(CollisionScriptTest, ScriptsAddAndRemoveObjects) {
    CollisionWorld w;
    auto o = box_at(0, 0, 0, 1, 5);
    LuaBinding::push_object(L, &g_collision_world_class.descriptor, &w);
    lua_setglobal(L, "world");
    LuaBinding::push_object(L, &g_collision_object_class.descriptor, o.get());
    lua_setglobal(L, "object");
    EXPECT_TRUE(truth("world:add_object(object)"));
    EXPECT_FALSE(truth("world:add_object(object)"));
    EXPECT_EQ(number("object.layer"), 5);
    // The list made by the script holds the same object, which lets the bulk calls below work on
    // it.
    run("list = CollisionObjectList() list:add(object)");
    EXPECT_EQ(number("list.count"), 1);
    EXPECT_TRUE(truth("world:remove_objects(list)"));
    EXPECT_EQ(w.pool.used, 0);
    EXPECT_TRUE(truth("world:add_objects(list)"));
    run("world:draw(0.5)");
    // A list is not accepted in place of an object, and the error names the expected type.
    EXPECT_NE(run_error("world:add_object(list)").find("CollisionObject"), std::string::npos);
    // Scripts can't create a world, only use one handed to them.
    EXPECT_NE(run_error("CollisionWorld()").size(), 0u);
    // Drops the script's references and collects them while the world and the object still exist.
    run("world, object = nil, nil");
    collect();
    // The script put the object back in the world, and the object is destroyed before the world.
    w.remove_object(o.get());
}

}  // namespace
