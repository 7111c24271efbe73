// Path crossings of a test-written path ring with a fitted flat group, then the blend and choice
// of the crossings found.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/surfaces/path_crossings.h"
#include "game/types/surfaces/surface_meshes.h"
#include "game/types/time_sample_ring.h"
#include "vector/value_pair.h"

namespace {

// Fits a small flat pad, writes a path ring that descends through it, and hands both to the
// crossing kernel with its other inputs. CrossingWorld owns these inputs, and its output holds
// pointers into them, so the world must outlive the checks. A test first shapes the world, then
// calls path(), then run(), and reads the result from out. The last test feeds that result, with
// the same groups and meshes built from them, to the blending kernel. Interned names are the keys
// throughout.
NameHandle* name(const char* text) { return StringPool::instance().intern(text); }

struct CrossingWorld {
    std::vector<SurfaceSample> samples;
    std::unique_ptr<SurfaceGroupSet> groups = std::make_unique<SurfaceGroupSet>();
    std::unique_ptr<PathCrossingSet> out = std::make_unique<PathCrossingSet>();
    std::unique_ptr<Component448> phase = std::make_unique<Component448>();
    std::unique_ptr<Record11280> play = std::make_unique<Record11280>();
    Boundary224 boundary{};
    EntityList all = EntityList::make(), taking = EntityList::make();
    MatchContext context{};
    int64_t now[2] = {10000, 0};
    float placement[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t watch = 0;
    // Only the first byte is set. The inactive cases clear that byte and leave the other fifteen
    // at zero.
    uint8_t active[16] = {1};
    Timeline704 timeline{};
    TimeSampleRing* ring = TimeSampleRing::create(16);

    // A flat group "pad" at ground height over [-half, half] in x and z, lead steps 50 (5 s).
    explicit CrossingWorld(float half = 2.0f) {
        // The corners differ in x and z only, so the fitted plane is height 0 and the centre is
        // the origin. With half = 2 a corner lies about 2.83 from the centre, with 0.5 about 0.71.
        const float c[4][2] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
        for (int k = 0; k < 4; ++k) {
            SurfaceSample s{};
            s.position[0] = c[k][0];
            s.position[2] = c[k][1];
            s.normal_hint[1] = 1.0f;
            s.group = name("pad");
            s.lead_steps = 50;
            samples.push_back(s);
        }
        groups->construct();
        // The scale must be set before fit(), which multiplies the sample positions by it; 1 keeps
        // the pad at the size given.
        groups->scale = 1.0f;
        groups->fit(samples.data(), 4, nullptr, 1);
        Component448::init_default(0, phase.get());
        std::memset(static_cast<void*>(play.get()), 0, sizeof *play);
        all.push(4);
        taking.push(4);
        context.set_number(context_keys::kCrossingsEnabled, 1);
        // Now is 10000, between the two entry times, and the crossing at 15000 comes after both.
        // The index selected therefore differs between a path with a plane crossing and one
        // without.
        timeline.count = 2;
        timeline.entries[0].time = 0;
        timeline.entries[1].time = 14000;
    }
    ~CrossingWorld() { TimeSampleRing::destroy(ring); }
    // A straight path from (x0, h0, z0) at now to (x1, h1, z1) six seconds later, one sample a second.
    void path(float x0, float h0, float z0, float x1, float h1, float z1) {
        // Clearing first keeps samples of an earlier path out of the new one.
        ring->clear();
        for (int i = 0; i <= 6; ++i) {
            // The fraction runs from 0 to 1 over seven samples. A path from height 5 to -1 is at 5
            // - 6 x 5/6 = 0 for i = 5, whose time is 15000.
            const float f = static_cast<float>(i) / 6.0f;
            ring->push(now[0] + 1000 * i, x0 + (x1 - x0) * f, h0 + (h1 - h0) * f, z0 + (z1 - z0) * f);
        }
    }
    void run() {
        EntityContext ctx{};
        // The kernel finds its inputs by position, so the empty references at indices 4, 5 and 8
        // must stay to keep the later ones in place.
        ComponentRef in[16] = {{sizeof boundary, &boundary},
                               {16, now},
                               {sizeof all, &all},
                               {sizeof taking, &taking},
                               {},
                               {},
                               {sizeof context, &context},
                               {16, placement},
                               {},
                               {1, &watch},
                               {16, active},
                               {ring->byte_size, ring},
                               {sizeof(Record11280), play.get()},
                               {sizeof(Component448), phase.get()},
                               {sizeof timeline, &timeline},
                               {sizeof(SurfaceGroupSet), groups.get()}};
        ComponentRef o[1] = {{sizeof(PathCrossingSet), out.get()}};
        system_find_path_crossings(0, &ctx, in, nullptr, o);
    }
};

TEST(PathCrossings, DescendingPathCrossesThePad) {
    CrossingWorld w;
    w.path(0, 5, 3, 0, -1, -3);  // crosses height 0 at 5 s, at z = -2
    w.run();
    const PathCrossing* c = w.out->crossings.find_value(name("pad"));
    ASSERT_NE(c, nullptr);
    // The time is absolute: now at 10000 plus the 5 seconds the path needs to reach height 0.
    EXPECT_EQ(c->time, 15000);
    EXPECT_NEAR(c->world_point[2], -2.0f, 1e-3f);
    EXPECT_NEAR(c->world_point[1], 0.0f, 1e-3f);
    // The crossing at (0, 0, -2) is 2 away from the pad centre, and plane coordinates keep that
    // distance whichever way the axes turn.
    EXPECT_NEAR(std::hypot(c->u, c->v), 2.0f, 1e-3f);
    // The group was fitted without settings, so it carries the default priority.
    EXPECT_EQ(c->priority, -1);
    EXPECT_FALSE(c->soon) << "5 s lead is not above 5 s ahead";
    // The path moves along -z, so the facing, stored as x then z, points along +z.
    EXPECT_NEAR(w.out->facing[1], 1.0f, 1e-6f) << "facing against the horizontal velocity";
    EXPECT_EQ(w.out->selected, &w.timeline.entries[1]);
}

TEST(PathCrossings, NoEntryCases) {
    struct Case {
        const char* what;
        // The receding path also meets height 0 after 5 s, at z = 2, as far from the centre as in
        // the first test, so only its direction rules it out. With half = 0.5 the crossing stays 2
        // from the centre while the corners are only 0.71 away.
        float half;
        float path[6];
        uint8_t active;
        int32_t selected;  // the plane crossing found before the extent test still counts
    } cases[] = {
        {"receding path", 2.0f, {0, 5, -3, 0, -1, 3}, 1, 0},
        {"beyond the extent", 0.5f, {0, 5, 3, 0, -1, -3}, 1, 1},
        {"inactive", 2.0f, {0, 5, 3, 0, -1, -3}, 0, 0},
    };
    for (const Case& c : cases) {
        CrossingWorld w(c.half);
        w.active[0] = c.active;
        w.path(c.path[0], c.path[1], c.path[2], c.path[3], c.path[4], c.path[5]);
        w.run();
        EXPECT_EQ(w.out->crossings.count, 0) << c.what;
        EXPECT_EQ(w.out->selected, &w.timeline.entries[c.selected]) << c.what;
    }
    // An inactive run yields no origin, facing or blends either, although its path would cross the
    // pad.
    CrossingWorld w;
    w.active[0] = 0;
    w.path(0, 5, 3, 0, -1, -3);
    w.run();
    EXPECT_EQ(w.out->origin[0] + w.out->origin[1] + w.out->facing[0] + w.out->facing[1], 0.0f);
    EXPECT_EQ(w.out->blends.count, 0);
}

TEST(PathCrossings, CrossingsAreBlendedAndChosen) {
    CrossingWorld w;
    // With x held at 0.5 the crossing is at (0.5, 0, -2), on the pad edge between two corners, and
    // the blend below still has to count it as inside.
    w.path(0.5f, 5, 3, 0.5f, -1, -3);
    w.run();
    ASSERT_EQ(w.out->crossings.count, 1);
    auto meshes = std::make_unique<SurfaceMeshSet>();
    meshes->construct();
    // The meshes take their points from the fitted groups, so fit() must have run first; the
    // CrossingWorld constructor does that.
    meshes->build_from(*w.groups);
    auto blended = std::make_unique<PathCrossingSet>();
    CrossingChoice choice{};
    EntityContext ctx{};
    ComponentRef in[8] = {{sizeof w.all, &w.all},       {sizeof w.taking, &w.taking},
                          {sizeof(PathCrossingSet), w.out.get()}, {sizeof(SurfaceGroupSet), w.groups.get()},
                          {sizeof(SurfaceMeshSet), meshes.get()}, {16, w.now},
                          {},                                     {sizeof w.context, &w.context}};
    ComponentRef o[2] = {{sizeof(PathCrossingSet), blended.get()}, {sizeof choice, &choice}};
    system_blend_crossings(0, &ctx, in, nullptr, o);
    const CrossingBlend* b = blended->blends.find_value(name("pad"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->inside);
    // The three weights belong to the corners of one triangle, so they must add up to 1.
    EXPECT_NEAR(b->weight[0] + b->weight[1] + b->weight[2], 1.0f, 1e-5f);
    EXPECT_EQ(choice.name, name("pad"));
    EXPECT_EQ(choice.crossing_time, 15000);
    // The pad's lead is 5 s, or 5000 ticks, so the offset is 15000 - 5000 - 10000 = 0: the lead
    // begins exactly now.
    EXPECT_EQ(choice.lead_offset, 15000 - 50 * crossing_constants::kTicksPerLeadStep - 10000);
}

}  // namespace
