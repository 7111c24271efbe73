// Surface group fitting: grouping of samples, the normal trials, the plane and extent, the name
// map's limits, and the kernel's size checks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/types/surfaces/surface_groups.h"
#include "script/binding/fatal_error.h"

namespace {

// Builds small sample arrays by hand, fits them into a SurfaceGroupSet, and checks the groups,
// normals, planes and extents against values worked out from the points. The helpers make samples
// with an upward hint and sets that are constructed and scaled before fit() sees them. Groups are
// then looked up by interned name, so the same text finds the same group. Later tests run the fit
// through its kernel, which starts from a previous set, and build triangle meshes from the fitted
// plane coordinates.
NameHandle* name(const char* text) { return StringPool::instance().intern(text); }

SurfaceSample sample(const char* group, float x, float y, float z, uint8_t lead = 0) {
    SurfaceSample s{};
    s.position[0] = x, s.position[1] = y, s.position[2] = z, s.position[3] = 1.0f;
    s.normal_hint[1] = 1.0f;
    s.group = name(group);
    s.tag = name("tag");
    s.lead_steps = lead;
    return s;
}

// A set has to be constructed before its map is used and scaled before fit(), since the fit works
// on scaled positions.
std::unique_ptr<SurfaceGroupSet> new_set(float scale = 1.0f) {
    auto set = std::make_unique<SurfaceGroupSet>();
    set->construct();
    set->scale = scale;
    return set;
}

// Points on the tilted plane y = 0.5 x + 2 with small bumps.
std::vector<SurfaceSample> tilted(const char* group, int32_t n) {
    std::vector<SurfaceSample> v;
    for (int32_t i = 0; i < n; ++i) {
        // The points fill rows of four along x, with z going up by one per row. For i = 5 this
        // gives x = 1, z = 1 and y = 2.5 + 2 x 0.01 = 2.52.
        const float x = static_cast<float>(i % 4), z = static_cast<float>(i / 4);
        v.push_back(sample(group, x, 0.5f * x + 2.0f + ((i * 7) % 3) * 0.01f, z));
    }
    return v;
}

TEST(InlineNameMap, LayoutAndLimit) {
    auto set = new_set();
    EXPECT_EQ(set->groups.slot_count, 40);
    EXPECT_EQ(set->groups.limit, 30);
    EXPECT_EQ(set->groups.entry_size, 1088);
    bool found = false;
    NameHandle* k = name("a");
    const int32_t i = set->groups.find_or_insert(k, &found);
    EXPECT_FALSE(found);
    // The map is empty, so no collision can move the key from its start slot. The unsigned casts
    // keep the remainder from being negative when the hash is.
    EXPECT_EQ(static_cast<uint32_t>(i), static_cast<uint32_t>(k->hash) % 40u) << "start slot = hash mod slot count";
    // find_or_insert() only returns the slot; the caller has to write the key. Until then a second
    // lookup of the name would not report it as found.
    set->groups.slots[i].key = k;
    EXPECT_EQ(set->groups.find_or_insert(k, &found), i);
    EXPECT_TRUE(found);
    EXPECT_EQ(set->groups.find_value(name("a")), &set->groups.slots[i].value);
    EXPECT_EQ(set->groups.find_value(nullptr), nullptr);
}

void fit_names(int n) {
    auto set = new_set();
    std::vector<SurfaceSample> v;
    // The temporary string lives until the end of the full expression, so its characters are still
    // valid while sample() interns them.
    for (int i = 0; i < n; ++i) v.push_back(sample(("g" + std::to_string(i)).c_str(), 0, 0, 0));
    set->fit(v.data(), n, nullptr, 1);
    if (set->groups.count != n) std::abort();
}

TEST(InlineNameMapDeath, ThirtyFirstNameIsFatal) {
    // Thirty names are exactly the map's limit, although it has 40 slots. This call runs in the
    // test process itself, so an abort here would end the whole run.
    fit_names(30);
    EXPECT_DEATH(fit_names(31), "");
}

TEST(SurfaceGroups, GroupsGatherPointsWithGlobalIndices) {
    auto set = new_set(2.0f);
    // Group "a" owns samples 0, 2 and 3 and group "b" owns sample 1. The point indices checked
    // below count through the whole input, not within the group.
    std::vector<SurfaceSample> v = {sample("a", 1, 0, 0, 5), sample("b", 0, 0, 0), sample("a", 0, 0, 1, 9),
                                    sample("a", 2, 0, 2, 3)};
    v[0].offset[0] = 0.5f;
    v[2].normal_hint[0] = 1.0f;  // only the first sample's hint counts
    set->fit(v.data(), 4, nullptr, 7);
    EXPECT_EQ(set->groups.count, 2);
    const SurfaceGroup* a = set->groups.find_value(name("a"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->point_count, 3);
    EXPECT_EQ(a->point_capacity, 12);
    EXPECT_EQ(a->points[0].sample_index, 0);
    EXPECT_EQ(a->points[1].sample_index, 2);
    EXPECT_EQ(a->points[2].sample_index, 3);
    EXPECT_FLOAT_EQ(a->points[0].position[0], 1.5f) << "1 * 2 - 0.5";
    // The third point of "a" has z = 2, doubled by the scale to 4; it has no offset to subtract.
    EXPECT_FLOAT_EQ(a->points[2].position[2], 4.0f);
    // The leads in "a" are 5, 9 and 3 steps. The smallest, 3, gives 0.3 s at a tenth of a second
    // per step.
    EXPECT_FLOAT_EQ(a->lead_time, 0.3f) << "the smallest lead";
    EXPECT_EQ(a->priority, -1) << "no settings: the defaults";
    // Collinear-free flat points with an up hint: normal straight up.
    EXPECT_NEAR(a->normal[1], 1.0f, 1e-5f);
}

TEST(SurfaceGroups, SameSeedSameNormalsAndPlaneAboveAllPoints) {
    // Twelve points fill a group exactly, so all of them take part in the fit.
    std::vector<SurfaceSample> v = tilted("t", 12);
    auto s1 = new_set(), s2 = new_set(), s3 = new_set();
    s1->fit(v.data(), 12, nullptr, 42);
    s2->fit(v.data(), 12, nullptr, 42);
    const SurfaceGroup* g1 = s1->groups.find_value(name("t"));
    const SurfaceGroup* g2 = s2->groups.find_value(name("t"));
    // The comparison is exact on purpose: the same samples and seed must repeat the same trials
    // bit for bit.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(g1->normal[j], g2->normal[j]);
    // The plane y = 0.5x + 2 has the unit normal (-0.5, 1, 0) / |.|.
    EXPECT_NEAR(g1->normal[0], -0.5f / std::sqrt(1.25f), 0.02f);
    // 1 / sqrt(1.25) is about 0.894. The tolerance of 0.02 leaves room for the bumps, which tilt
    // the chosen triangle slightly away from the ideal plane.
    EXPECT_NEAR(g1->normal[1], 1.0f / std::sqrt(1.25f), 0.02f);
    float len = 0;
    for (int j = 0; j < 3; ++j) len += g1->normal[j] * g1->normal[j];
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    for (int32_t k = 0; k < g1->point_count; ++k) {
        float h = 0;
        // This is the signed height of a point over the plane through the centre. None may be
        // above zero, so the centre lies level with the highest point along the normal or above
        // it, not at the mean height.
        for (int j = 0; j < 3; ++j) h += g1->normal[j] * (g1->points[k].position[j] - g1->centre[j]);
        EXPECT_LE(h, 1e-5f);
    }
    // Axes are unit and orthogonal to the normal.
    float an = 0, bn = 0;
    for (int j = 0; j < 3; ++j) an += g1->axis_a[j] * g1->normal[j], bn += g1->axis_b[j] * g1->normal[j];
    EXPECT_NEAR(an, 0, 1e-5f);
    EXPECT_NEAR(bn, 0, 1e-5f);
    s3->fit(v.data(), 12, nullptr, 43);
    // The bumps make this check possible: on an exact plane, different triples would all lead to
    // nearly the same normal. The 12 bytes compared are x, y and z.
    EXPECT_NE(std::memcmp(g1->normal, s3->groups.find_value(name("t"))->normal, 12), 0) << "another seed, other trials";
}

// Two points form no triangle, and points on one line give a zero cross product, so no trial can
// supply a normal. The fit must then fall back to the hint, normalised.
TEST(SurfaceGroups, DegenerateGroupsKeepTheHint) {
    struct Case {
        const char* what;
        std::vector<SurfaceSample> samples;
    } cases[] = {
        {"two points", {sample("g", 0, 0, 0), sample("g", 1, 3, 0)}},
        {"collinear", {sample("g", 0, 0, 0), sample("g", 1, 1, 0), sample("g", 2, 2, 0), sample("g", 3, 3, 0)}},
    };
    for (Case& c : cases) {
        // The hint (3, 4, 0) has length 5, so the expected normal is (0.6, 0.8, 0). A result near
        // either other value would show a missing normalisation.
        for (SurfaceSample& s : c.samples) s.normal_hint[0] = 3.0f, s.normal_hint[1] = 4.0f;
        auto set = new_set();
        set->fit(c.samples.data(), static_cast<int32_t>(c.samples.size()), nullptr, 5);
        const SurfaceGroup* g = set->groups.find_value(name("g"));
        EXPECT_NEAR(g->normal[0], 0.6f, 1e-6f) << c.what;
        EXPECT_NEAR(g->normal[1], 0.8f, 1e-6f) << c.what;
    }
    // Three points: only six ordered triples exist; the fit ends.
    std::vector<SurfaceSample> three = {sample("g", 0, 0, 0), sample("g", 1, 0, 0), sample("g", 0, 0, 1)};
    auto set = new_set();
    set->fit(three.data(), 3, nullptr, 9);
    EXPECT_NEAR(set->groups.find_value(name("g"))->normal[1], 1.0f, 1e-6f);
}

TEST(SurfaceGroups, ExtentSettingsAndDroppedPoints) {
    SurfaceSettingsMap settings;
    settings.construct();
    bool found = false;
    NameHandle* g = name("g");
    const int32_t i = settings.find_or_insert(g, &found);
    // As with the group map, the caller completes the insertion by writing both key and value.
    settings.slots[i].key = g;
    settings.slots[i].value = SurfaceGroupSettings{0x05, 0.0f, 2.0f, 0.5f, 1.25f, 7, {1, 0, 1, 0, 1, 1}};
    std::vector<SurfaceSample> v;
    // The first twelve points alternate between x = -1 and x = 1, which puts the centre near 0.
    // The last two sit at x = 50 and would enlarge the extent greatly if they were not dropped.
    for (int k = 0; k < 14; ++k) v.push_back(sample("g", k < 12 ? static_cast<float>(k % 2) * 2 - 1 : 50.0f, 0, 0));
    v[1].position[2] = 0.001f;  // not all collinear
    auto set = new_set();
    set->fit(v.data(), 14, &settings, 3);
    const SurfaceGroup* grp = set->groups.find_value(g);
    EXPECT_EQ(grp->point_count, 12) << "points past twelve are dropped";
    EXPECT_NEAR(grp->extent, 2.0f, 1e-3f) << "max(1 x 2, 1 + 0.5, 0)";
    EXPECT_EQ(grp->flags, 0x05);
    EXPECT_EQ(grp->priority, 7);
    EXPECT_FLOAT_EQ(grp->minimum_elapsed, 1.25f);
    EXPECT_EQ(grp->skip_flags[4], 1);
    // Plane coordinates: u = -(A . q), v = B . q over the projected point.
    const SurfacePoint& p = grp->points[0];
    float q[3], u = 0, w = 0;
    for (int j = 0; j < 3; ++j) q[j] = p.projected[j] - grp->centre[j];
    // The test repeats the projection by hand. The minus sign on axis A matters, because consumers
    // of u and v see that axis mirrored.
    for (int j = 0; j < 3; ++j) u -= grp->axis_a[j] * q[j], w += grp->axis_b[j] * q[j];
    EXPECT_FLOAT_EQ(p.u, u);
    EXPECT_FLOAT_EQ(p.v, w);
    // Point 0 lies at x = -1, one unit from the centre, and projecting it onto plane axes keeps
    // that length.
    EXPECT_NEAR(p.u * p.u + p.v * p.v, 1.0f, 1e-3f);
}

TEST(SurfaceGroups, KernelCopiesThePreviousSetAndFits) {
    std::vector<SurfaceSample> v = tilted("k", 6);
    // The two scales differ, so a scale of 3 in the result can only have come from the previous
    // set.
    auto prev = new_set(3.0f), out = new_set(1.0f);
    EntityContext ctx{};
    ctx.argument = 11;
    // The size is in bytes, and the kernel derives the sample count from it. The extra 40 bytes
    // have no sample behind them in the vector, so rounding up would read past its last element.
    ComponentRef in[3] = {{static_cast<int64_t>(v.size() * sizeof(SurfaceSample)) + 40, v.data()},
                          {0, nullptr},
                          {static_cast<int64_t>(sizeof(SurfaceGroupSet)), prev.get()}};
    ComponentRef outs[1] = {{static_cast<int64_t>(sizeof(SurfaceGroupSet)), out.get()}};
    system_fit_surface_groups(0, &ctx, in, nullptr, outs);
    EXPECT_EQ(out->scale, 3.0f) << "the scale comes from the previous set";
    const SurfaceGroup* g = out->groups.find_value(name("k"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->point_count, 6) << "a partial sample at the end is not read";
    // The second point has x = 1, which the copied scale turns into 3.
    EXPECT_FLOAT_EQ(g->points[1].position[0], 3.0f);
}

// The previous set is declared as 100 bytes, far less than a full set, and the kernel must stop on
// that mismatch. Having the call in a function also keeps the commas of the braced lists out of
// the EXPECT_DEATH macro's arguments.
void fit_with_short_previous_set() {
    auto out = new_set();
    EntityContext ctx{};
    ComponentRef in[3] = {{0, nullptr}, {0, nullptr}, {100, out.get()}};
    ComponentRef outs[1] = {{static_cast<int64_t>(sizeof(SurfaceGroupSet)), out.get()}};
    system_fit_surface_groups(0, &ctx, in, nullptr, outs);
}

TEST(SurfaceGroupsDeath, WrongSetSizeIsFatal) { EXPECT_DEATH(fit_with_short_previous_set(), ""); }

}  // namespace

#include "game/types/surfaces/surface_meshes.h"

namespace {

TEST(SurfaceMeshes, OneMeshPerGroupWithItsPoints) {
    std::vector<SurfaceSample> v = tilted("a", 8);
    // Appending group after group keeps the point order within each, so the counts 8, 6 and 5 can
    // be checked by name.
    for (const SurfaceSample& s : tilted("b", 6)) v.push_back(s);
    for (const SurfaceSample& s : tilted("c", 5)) v.push_back(s);
    auto set = new_set(1.0f);
    set->fit(v.data(), static_cast<int32_t>(v.size()), nullptr, 2);
    auto meshes = std::make_unique<SurfaceMeshSet>();
    meshes->construct();
    meshes->build_from(*set);
    EXPECT_EQ(meshes->meshes.count, 3);
    EXPECT_EQ(meshes->scale, 1.0f);
    const char* names[3] = {"a", "b", "c"};
    const int16_t points[3] = {8, 6, 5};
    for (int i = 0; i < 3; ++i) {
        const TriMesh2D* m = meshes->meshes.find_value(name(names[i]));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->point_count, points[i]);
        EXPECT_GT(m->triangle_count, 0);
        // Mesh points keep the order of the group's points, so index 1 must hold the same u and v
        // in both. The equality is exact because the values are taken over without arithmetic.
        const SurfacePoint& p = set->groups.find_value(name(names[i]))->points[1];
        EXPECT_EQ(m->points[1].x, p.u);
        EXPECT_EQ(m->points[1].y, p.v);
    }
    meshes->destruct();
    // Destruction leaves the map with no slots, so the set must be constructed again before
    // another use.
    EXPECT_EQ(meshes->meshes.slot_count, 0);
}

}  // namespace
