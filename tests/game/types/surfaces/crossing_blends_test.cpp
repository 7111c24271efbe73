// Crossing blends and the choice: crossings written by hand into a crossing set over a fitted
// flat group and its mesh, blended by the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/types/services/match_context.h"
#include "game/types/surfaces/path_crossings.h"
#include "game/types/surfaces/surface_meshes.h"
#include "script/hosting/component_table.h"
#include "vector/value_pair.h"

namespace {

// Interning gives equal text the same handle, so names can serve as map keys and be compared as
// pointers.
NameHandle* name(const char* text) { return StringPool::instance().intern(text); }

// The header and both lists form one block because run hands the whole struct to the kernel as a
// single input.
struct SideLists {
    ValuePair header;
    EntityList lists[2];
};

// Holds the kernel's inputs and outputs so that a test can add crossings, run and inspect the
// result. The defaults let entity 3 take part; out is not constructed here, since the kernel fills
// it from the input set.
struct Fixture {
    std::vector<SurfaceSample> samples;
    std::unique_ptr<SurfaceGroupSet> groups = std::make_unique<SurfaceGroupSet>();
    std::unique_ptr<SurfaceMeshSet> meshes = std::make_unique<SurfaceMeshSet>();
    std::unique_ptr<PathCrossingSet> in = std::make_unique<PathCrossingSet>();
    std::unique_ptr<PathCrossingSet> out = std::make_unique<PathCrossingSet>();
    EntityList all = EntityList::make(), taking = EntityList::make();
    SideLists sides{};
    MatchContext context{};
    int64_t now[2] = {1000, 0};
    CrossingChoice choice{};

    // Two flat groups "a" and "b" on the unit square corners (lead steps 2, 4, 6, 8) and a third
    // group "c" that has no mesh.
    Fixture() {
        const float corners[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
        for (const char* g : {"a", "b"})
            for (int k = 0; k < 4; ++k) {
                SurfaceSample s{};
                s.position[0] = corners[k][0];
                s.position[2] = corners[k][1];
                s.normal_hint[1] = 1.0f;
                s.group = name(g);
                s.lead_steps = static_cast<uint8_t>(2 * (k + 1));
                s.code_a = static_cast<uint8_t>(10 + k);
                samples.push_back(s);
            }
        groups->construct();
        groups->scale = 1.0f;
        // The order matters: the samples must be complete before the fit, and the meshes are built
        // from the fitted groups. A sample added later would reach neither.
        groups->fit(samples.data(), static_cast<int32_t>(samples.size()), nullptr, 1);
        meshes->construct();
        meshes->build_from(*groups);
        in->construct();
        all.push(3);
        taking.push(3);
        sides.header = ValuePair{8, static_cast<int32_t>(sizeof(EntityList))};
        sides.lists[0] = EntityList::make();
        sides.lists[1] = EntityList::make();
        // Entity 3 is in the general lists and in the second side's list, while the first side's
        // list stays empty. SideListDecidesTakingPart relies on this difference.
        sides.lists[1].push(3);
    }
    void cross(const char* group, float u, float v, int64_t time, int32_t priority, bool soon) {
        bool found = false;
        // find_or_insert yields a slot index and the key is written here by hand. The value is
        // then cleared before it is filled, so crossing the same group twice replaces the earlier
        // crossing instead of mixing with it.
        const int32_t i = in->crossings.find_or_insert(name(group), &found);
        in->crossings.slots[i].key = name(group);
        PathCrossing& c = in->crossings.slots[i].value;
        c = PathCrossing{};
        c.u = u, c.v = v, c.time = time, c.priority = priority, c.soon = soon ? 1 : 0, c.flagged = 1;
    }
    void run() {
        EntityContext ctx{};
        ctx.argument = 0;
        // The kernel finds its inputs by position and gets a byte size with each, so order and
        // sizes must both agree with what it expects; a size mismatch is fatal.
        ComponentRef inputs[8] = {{sizeof all, &all},
                                  {sizeof taking, &taking},
                                  {sizeof(PathCrossingSet), in.get()},
                                  {sizeof(SurfaceGroupSet), groups.get()},
                                  {sizeof(SurfaceMeshSet), meshes.get()},
                                  {16, now},
                                  {sizeof sides, &sides},
                                  {sizeof context, &context}};
        ComponentRef outputs[2] = {{sizeof(PathCrossingSet), out.get()}, {sizeof choice, &choice}};
        system_blend_crossings(0, &ctx, inputs, nullptr, outputs);
    }
    // Gives null when the group has no blend, as for a crossing whose group does not exist.
    const CrossingBlend* blend(const char* g) const { return out->blends.find_value(name(g)); }
};

TEST(CrossingBlends, InsideCrossingTakesCornersLeadAndDistance) {
    Fixture f;
    f.cross("a", 0.1f, 0.2f, 5000, 0, false);
    f.run();
    const CrossingBlend* b = f.blend("a");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->inside);
    EXPECT_TRUE(b->flagged);
    EXPECT_EQ(b->crossing_time, 5000);
    float sum = 0;
    int32_t max_lead = 0;
    const SurfaceGroup* g = f.groups->groups.find_value(name("a"));
    for (int k = 0; k < 3; ++k) {
        ASSERT_GE(b->vertex[k], 1);
        // Vertex numbers in a blend start at 1, hence the subtraction; a 0 would index before the
        // first point.
        const SurfacePoint& q = g->points[b->vertex[k] - 1];
        EXPECT_EQ(b->sample_index[k], q.sample_index);
        EXPECT_GE(b->weight[k], 0.0f);
        sum += b->weight[k];
        max_lead = std::max<int32_t>(max_lead, q.lead_steps);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // The corner with the largest lead decides the start. If that lead were 8 steps, the start
    // would be 8 * kTicksPerLeadStep before 5000.
    EXPECT_EQ(b->lead_start, 5000 - max_lead * crossing_constants::kTicksPerLeadStep);
    float nearest = 1e9f;
    // The distance is measured to the nearest of all four points of the group, not just to the
    // three corners that carry weights.
    for (int k = 0; k < 4; ++k) nearest = std::min(nearest, std::hypot(g->points[k].u - 0.1f, g->points[k].v - 0.2f));
    EXPECT_NEAR(b->distance, nearest, 1e-5f);
    EXPECT_EQ(f.choice.name, name("a"));
    // The offset counts from the current time, which the fixture sets to 1000.
    EXPECT_EQ(f.choice.lead_offset, b->lead_start - 1000);
    EXPECT_TRUE(f.choice.inside);
}

TEST(CrossingBlends, SoonIsNeverInsideAndShortLeadsCountZero) {
    Fixture f;
    // The coordinates are those of the inside test above, so the soon flag alone makes inside
    // false here.
    f.cross("a", 0.1f, 0.2f, 5000, 0, true);
    f.cross("b", 9.0f, 9.0f, 6000, 0, false);  // outside the mesh: weights clamped
    f.run();
    const CrossingBlend* a = f.blend("a");
    EXPECT_FALSE(a->inside);
    EXPECT_TRUE(a->soon);
    // Lead steps 2, 4, 6, 8 less 5 give 0, 0, 1, 3.
    const SurfaceGroup* g = f.groups->groups.find_value(name("a"));
    int32_t max_cut = 0;
    // Five steps are taken off each corner's lead with a floor of zero before the largest is
    // chosen. Corners with leads 2, 4 and 8 would give 0, 0 and 3, so the start would be three
    // steps early.
    for (int k = 0; k < 3; ++k) max_cut = std::max(max_cut, std::max(0, g->points[a->vertex[k] - 1].lead_steps - 5));
    EXPECT_EQ(a->lead_start, 5000 - max_cut * crossing_constants::kTicksPerLeadStep);
    const CrossingBlend* b = f.blend("b");
    EXPECT_FALSE(b->inside);
    for (int k = 0; k < 3; ++k)
        if (b->sample_index[k] != -1) {
            // A sample index of -1 marks an unused corner, whose weight is not checked. The
            // corners in use must not have negative weights even for a point far outside the mesh.
            EXPECT_GE(b->weight[k], 0.0f);
        }
}

TEST(CrossingBlends, ChoiceByScoreTiesToTheLater) {
    Fixture f;
    // Both crossings share point, priority and soon flag and differ in time, so the tie shows that
    // a later crossing time does not change the score.
    f.cross("a", 0.0f, 0.0f, 5000, 2, true);
    f.cross("b", 0.0f, 0.0f, 7000, 2, true);
    // A priority of -50 would beat the others if this crossing were scored, so the choice below
    // also shows that a crossing without a blend cannot be chosen.
    f.cross("c", 0.0f, 0.0f, 9000, -50, false);  // no such group: no blend
    f.run();
    EXPECT_EQ(f.out->blends.count, 2);
    EXPECT_EQ(f.blend("c"), nullptr);
    // Equal scores: the later entry in map order wins.
    NameHandle* later = nullptr;
    // Each visit overwrites later, which leaves the last entry visited. The test asks the map
    // because its order need not be the order of insertion.
    f.out->blends.for_each([&](NameHandle* n, CrossingBlend&) { later = n; });
    EXPECT_EQ(f.choice.name, later);
    // A lower priority wins outright.
    Fixture h;
    h.cross("a", 0.0f, 0.0f, 5000, 1, true);
    h.cross("b", 0.0f, 0.0f, 7000, 2, true);
    h.run();
    EXPECT_EQ(h.choice.name, name("a"));
    EXPECT_EQ(h.choice.crossing_time, 5000);
}

TEST(CrossingBlends, SideListDecidesTakingPart) {
    Fixture f;
    f.cross("a", 0.1f, 0.2f, 5000, 0, false);
    // A nonzero value is planted so that the zeroing of the choice can be seen.
    f.choice.crossing_time = 77;
    // Side numbers start at 1 while the lists are indexed from 0, so side 1 means the empty
    // lists[0] and side 2 means lists[1].
    f.context.set_number(context_keys::kSideNumber, 1);  // entity 3 is only in side 2's list
    f.run();
    EXPECT_EQ(f.choice.crossing_time, 0) << "the choice is zeroed";
    EXPECT_EQ(f.out->blends.count, 0);
    EXPECT_EQ(f.out->crossings.count, 1) << "the set is a plain copy";
    f.context.set_number(context_keys::kSideNumber, 2);
    // The second run reuses the same output set and the unchanged input, so the side number alone
    // brings the blend back.
    f.run();
    EXPECT_EQ(f.out->blends.count, 1);
}

void blend_with_short_mesh_set() {
    Fixture f;
    EntityContext ctx{};
    ComponentRef inputs[8] = {{sizeof f.all, &f.all}, {}, {}, {}, {100, f.meshes.get()}, {}, {}, {}};
    ComponentRef outputs[2] = {{sizeof(PathCrossingSet), f.out.get()}, {}};
    system_blend_crossings(0, &ctx, inputs, nullptr, outputs);
}
// EXPECT_DEATH runs the call in a child process, so the test program itself survives. The empty
// pattern accepts whatever is printed, which leaves the death as the one thing checked.
TEST(CrossingBlendsDeath, SizeMismatchIsFatal) { EXPECT_DEATH(blend_with_short_mesh_set(), ""); }

}  // namespace

#include "tests/support/script_fixture.h"

// The declaration stands outside the unnamed namespace because inside it the name would mean a
// separate object with internal linkage.
extern LuaBoundClass g_path_crossing_set_class;

namespace {

class CrossingScript : public ScriptFixture {};
TEST_F(CrossingScript, SetBlendsAndChoiceFromScripts) {
    Fixture f;
    f.cross("a", 0.1f, 0.2f, 5000, 0, false);
    f.run();
    // The script reads the kernel's output set, so the run has to come first.
    g_path_crossing_set_class.descriptor.push(L, &g_path_crossing_set_class.descriptor, f.out.get());
    lua_setglobal(L, "set");
    EXPECT_EQ(number("set:instance_size()"), 6816);
    run("b = set:blends().a; c = set:crossings().a");
    EXPECT_NEAR(number("c.plane_coordinates.y"), 0.2, 1e-6);
    EXPECT_TRUE(truth("b.inside"));
    EXPECT_EQ(number("#b.weights"), 3);
    // This table is keyed by sample, not by corner position, so pairs is used to walk it. The
    // weights must still add up to 1.
    run("n = 0; for k, w in pairs(b.weights_by_sample) do n = n + w end");
    EXPECT_NEAR(number("n"), 1.0, 1e-5);
    run("ch = CrossingChoice()");
    EXPECT_EQ(number("ch:instance_size()"), 32);
    // selected is still nil after a run, because the kernel writes its choice to a separate output
    // and not into the set.
    EXPECT_TRUE(truth("ch.name == nil and set.selected == nil"));
}

}  // namespace
