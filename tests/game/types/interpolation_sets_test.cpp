// Interpolation sets: blob loading with its bounds, the barycentric blend and heading rule, and
// the script classes.
#include "game/types/interpolation_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/game/types/interpolation_blob_writer.h"
#include "tests/support/script_fixture.h"

namespace {

// A right triangle (0,0) (4,0) (0,4) with distinct anchors, headings and radii.
BlobSet triangle_set(int32_t code = 7) {
    BlobSet s;
    s.code = code;
    // Each row gives the point, the anchor, the heading and the radius, in the order of
    // BlobSample's fields.
    s.samples = {{0, 0, 10, 0, 1, 0, 1.0f}, {4, 0, 0, 10, 0, 1, 2.0f}, {0, 4, 0, 0, -1, 0, 3.0f}};
    return s;
}

// Pairs construct with destruct around a list on the heap; at 319120 bytes the list is too large
// to place on the stack without thought.
struct ListHolder {
    std::unique_ptr<InterpolationSetList> list = std::make_unique<InterpolationSetList>();
    ListHolder() { InterpolationSetList::construct(list.get()); }
    ~ListHolder() { InterpolationSetList::destruct(list.get()); }
    // Returns how many sets this call added, not how many the list holds.
    int32_t load(const std::vector<uint8_t>& b) {
        return list->load(b.data(), static_cast<uint32_t>(b.size()));
    }
};

TEST(InterpolationSets, LoadsTheWrittenBlobAndAppendsOnReload) {
    InterpolationBlobWriter w;
    // The second set has no samples, to show that an empty record still takes a place in the list.
    w.sets = {triangle_set(7), BlobSet{}};
    w.sets[1].code = 9;
    w.sets[1].active = 0;
    const auto blob = w.write();
    ListHolder h;
    EXPECT_EQ(h.load(blob), 2);
    ASSERT_EQ(h.list->count, 2);
    const InterpolationSet& a = h.list->sets[0];
    EXPECT_EQ(a.code, 7);
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(a.sample_count, 3);
    EXPECT_EQ(a.mesh.point_count, 3);
    // load also builds the mesh, so the three points already form a triangle without a separate
    // call.
    EXPECT_EQ(a.mesh.triangle_count, 1);
    EXPECT_EQ(a.samples[1].anchor.y, 10.0f);
    EXPECT_EQ(a.samples[2].radius, 3.0f);
    EXPECT_EQ(a.mesh.points[1].x, 4.0f);
    const InterpolationSet& b = h.list->sets[1];
    EXPECT_EQ(b.code, 9);
    EXPECT_EQ(b.active, 0);
    EXPECT_EQ(b.sample_count, 0);
    EXPECT_EQ(b.mesh.triangle_count, 0);
    EXPECT_EQ(h.load(blob), 2);  // appended behind the first two
    EXPECT_EQ(h.list->count, 4);
    EXPECT_EQ(h.list->sets[2].code, 7);
    // Loaded sets carry no name of their own; they share the pool's empty string, so the pointers
    // can be compared.
    EXPECT_EQ(h.list->sets[3].name, StringPool::instance().empty());
}

TEST(InterpolationSets, BadCountsAndOffsetsLoadNothingOrSkipTheirRecord) {
    InterpolationBlobWriter w;
    w.sets = {triangle_set(1), triangle_set(2), triangle_set(3)};
    const auto good = w.write();
    // what labels a failure, loaded is both the expected return value and the list's count, and
    // first_code shows which record came first: 2 means that record 1 was skipped and the rest
    // moved up.
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        int32_t loaded;
        int32_t first_code;
    };
    // Byte 20 holds the set count and byte 24 the first record's offset. The large offsets would
    // wrap if a bound were added in 32 bits: 0xFFFFFFF0 + 24 gives 8.
    const Case cases[] = {
        {"count 0", [](std::vector<uint8_t>& b) { InterpolationBlobWriter::put32(b, 20, 0); }, 0, 0},
        {"negative count", [](std::vector<uint8_t>& b) { InterpolationBlobWriter::put32(b, 20, 0xFFFFFFFFu); }, 0, 0},
        {"count offset past the end", [](std::vector<uint8_t>& b) { InterpolationBlobWriter::put32(b, 12, 0x7FFFFFF0u); }, 0, 0},
        {"count past the table", [](std::vector<uint8_t>& b) { InterpolationBlobWriter::put32(b, 20, 1000); }, 3, 1},
        {"first record offset out", [](std::vector<uint8_t>& b) { InterpolationBlobWriter::put32(b, 24, 0xFFFFFFF0u); }, 2, 2},
        {"first record's samples run out", [](std::vector<uint8_t>& b) {
             uint32_t at;
             // The record's place is read from the offset table; its sample count lies 16 bytes
             // in, after the 8 unread bytes, the code and the active word.
             std::memcpy(&at, b.data() + 24, 4);
             // At 32 bytes a sample, 0x08000000 samples take 2^32 bytes, which becomes 0 in 32
             // bits and would slip past a check made at that width.
             InterpolationBlobWriter::put32(b, at + 16, 0x08000000u);
         }, 2, 2},
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(14); }, 0, 0},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so the damage does not add up.
        auto blob = good;
        c.damage(blob);
        ListHolder h;
        EXPECT_EQ(h.load(blob), c.loaded) << c.what;
        EXPECT_EQ(h.list->count, c.loaded) << c.what;
        if (c.loaded) {
            EXPECT_EQ(h.list->sets[0].code, c.first_code) << c.what;
        }
    }
}

TEST(InterpolationSets, AtMostEightSetsAndThirtyTwoSamples) {
    InterpolationBlobWriter w;
    // The codes equal the positions, so code 7 in the last place shows that the first eight sets
    // were kept in order.
    for (int i = 0; i < 10; ++i) w.sets.push_back(triangle_set(i));
    // Set 0 now has 3 + 40 = 43 distinct points, on rows y = 5 to 10 above the triangle, of which
    // 32 are kept.
    for (int i = 0; i < 40; ++i) w.sets[0].samples.push_back({float(i % 7), float(i / 7) + 5, 0, 0, 1, 0, 1});
    ListHolder h;
    EXPECT_EQ(h.load(w.write()), 8);
    EXPECT_EQ(h.list->sets[7].code, 7);
    EXPECT_EQ(h.list->sets[0].sample_count, 32);
    EXPECT_EQ(h.list->sets[0].mesh.point_count, 32);
    EXPECT_EQ(h.load(w.write()), 0);  // no free place left
}

TEST(InterpolationSets, UnusablePointsAreNotTaken) {
    auto set = std::make_unique<InterpolationSet>();
    InterpolationSet::construct(set.get(), nullptr);
    EXPECT_FALSE(set->add_point({NAN, 0}, {}, {}, 1));
    EXPECT_FALSE(set->add_point({0, INFINITY}, {}, {}, 1));
    // This value is finite but still refused: a coordinate can also be too large.
    EXPECT_FALSE(set->add_point({-1.7e38f, 0}, {}, {}, 1));
    // 2.3e-41 is smaller than the smallest normal float, about 1.2e-38. The point is taken, with
    // that coordinate stored as 0.
    EXPECT_TRUE(set->add_point({1e5f, 2.3e-41f}, {}, {}, 1));
    // The three refused points leave no trace, and the set and its mesh still agree on the count.
    EXPECT_EQ(set->sample_count, 1);
    EXPECT_EQ(set->mesh.point_count, 1);
    EXPECT_EQ(set->mesh.points[0].y, 0.0f);
    InterpolationSet::destruct(set.get());
}

TEST(InterpolationSets, BlendAndHeadingRule) {
    InterpolationBlobWriter w;
    w.sets = {triangle_set()};
    ListHolder h;
    h.load(w.write());
    const InterpolationSet& s = h.list->sets[0];
    // At (1, 1): weights 0.5, 0.25, 0.25. Anchor (5, 2.5), heading (0.25, 0.25) -> unit, radius 1.75.
    TargetSample r{{0, 0}, {0, 0}, 0, 6};
    // The anchor is 0.5 * (10, 0) + 0.25 * (0, 10) + 0.25 * (0, 0), and the radius 0.5 * 1 + 0.25
    // * 2 + 0.25 * 3.
    s.sample({1, 1}, {1, 1}, &r);
    EXPECT_NEAR(r.anchor.x, 5.0f, 1e-5f);
    EXPECT_NEAR(r.anchor.y, 2.5f, 1e-5f);
    EXPECT_NEAR(r.radius, 1.75f, 1e-5f);
    EXPECT_NEAR(r.heading.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(r.heading.y, 0.70710678f, 1e-5f);
    EXPECT_EQ(r.role, 6);
    // Query scaled first: (0.5, 0.5) x (2, 2) = (1, 1); the anchor is scaled after the blend.
    TargetSample q{{0, 0}, {0, 0}, 0, 6};
    s.sample({0.5f, 0.5f}, {2, 2}, &q);
    EXPECT_NEAR(q.anchor.x, 10.0f, 1e-5f);
    // The heading is made unit length before the scale is applied and not again after it: 0.7071 *
    // 2 = 1.4142.
    EXPECT_NEAR(q.heading.x, 1.41421356f, 1e-5f);
    // On the edge x = 0 the headings (1, 0) and (-1, 0) blend: at (0, 2) they cancel.
    TargetSample z{{0, 0}, {0, 0}, 0, 6};
    s.sample({0, 1}, {2, 3}, &z);  // (0, 3): weights 0.25, 0, 0.75 -> heading (-0.5, 0): long enough
    // The blend (-0.5, 0) becomes (-1, 0) at unit length, and the x scale of 2 makes it -2.
    EXPECT_NEAR(z.heading.x, -2.0f, 1e-5f);
    TargetSample c{{0, 0}, {0, 0}, 0, 6};
    s.sample({0, 1}, {1, 2}, &c);  // (0, 2): heading (0, 0) -> (1, 0), then scale (1, 2)
    EXPECT_EQ(c.heading.x, 1.0f);
    EXPECT_EQ(c.heading.y, 0.0f);
    TargetSample d{{0, 0}, {0, 0}, 0, 6};
    s.sample({0, 2.0f / 3.0f}, {2, 3}, &d);  // the same point (0, 2) with scale (2, 3): (2, 0)
    EXPECT_NEAR(d.heading.x, 2.0f, 1e-6f);
    EXPECT_NEAR(d.heading.y, 0.0f, 1e-6f);
}

TEST(InterpolationSets, EmptySetGivesAZeroSample) {
    auto set = std::make_unique<InterpolationSet>();
    InterpolationSet::construct(set.get(), nullptr);
    TargetSample r{{0, 0}, {0, 0}, 0, 6};
    // Without points there is no triangle and no weight, and the result must still be finite
    // numbers.
    set->sample({1, 1}, {3, 3}, &r);
    EXPECT_EQ(r.anchor.x, 0.0f);
    EXPECT_EQ(r.radius, 0.0f);
    EXPECT_FALSE(std::isnan(r.heading.x));
    InterpolationSet::destruct(set.get());
}

using InterpolationScript = ScriptFixture;
TEST_F(InterpolationScript, BuildSampleAndListFromScripts) {
    run("s = InterpolationSet('wide')");
    EXPECT_EQ(text("s.name"), "wide");
    EXPECT_EQ(number("#s.samples"), 0);
    // The points are those of triangle_set, so sampling at (1, 1) must give the same anchor and
    // radius as the native test. build comes after the last point and before the first sample, as
    // the triangles are made from the points added so far.
    run("s:add_point(Float2ValueA(0, 0), Float2ValueA(10, 0), Float2ValueA(1, 0), 1)"
        "s:add_point(Float2ValueA(4, 0), Float2ValueA(0, 10), Float2ValueA(0, 1), 2)"
        "s:add_point(Float2ValueA(0, 4), Float2ValueA(0, 0), Float2ValueA(-1, 0), 3)"
        "s:build() s:set_active(1) s:set_name('narrow')");
    EXPECT_TRUE(truth("s.active"));
    EXPECT_EQ(text("s.name"), "narrow");
    EXPECT_EQ(number("#s.samples"), 3);
    EXPECT_EQ(number("s.samples[2].radius"), 2);
    run("t = interpolation.sample_set(s, Float2ValueA(1, 1), Float2ValueA(1, 1))");
    EXPECT_NEAR(number("t.anchor.x"), 5.0, 1e-5);
    EXPECT_NEAR(number("t.radius"), 1.75, 1e-5);
    EXPECT_TRUE(truth("t.role == TargetRole.role_6"));
    run("s:set_active(false)");
    EXPECT_FALSE(truth("s.active"));

    InterpolationBlobWriter w;
    w.sets = {triangle_set(5)};
    const auto blob = w.write();
    // The view only points at the vector's data, so blob must stay alive until the script has
    // loaded it.
    AssetBytes bytes{blob.data(), static_cast<uint32_t>(blob.size()), 0};
    LuaBinding::push_object(L, &g_asset_bytes_class.descriptor, &bytes);
    lua_setglobal(L, "bytes");
    run("l = InterpolationSetList() l:load(bytes)");
    EXPECT_EQ(number("l:instance_size()"), 319120);
    EXPECT_EQ(number("#l:set_at(1).samples"), 3);
    // Positions count from 1 and only one set is loaded, so 0, 2 and -1 all lie outside.
    EXPECT_TRUE(truth("l:set_at(0) == nil and l:set_at(2) == nil and l:set_at(-1) == nil"));
    EXPECT_EQ(text("l:set_at(1).name"), "");
    EXPECT_NE(run_error("InterpolationSet({})").find("string"), std::string::npos);
    // Dropping both globals lets the collection free the set and the list within the test, so
    // their cleanup runs here too.
    run("s = nil l = nil");
    collect();
}

}  // namespace
