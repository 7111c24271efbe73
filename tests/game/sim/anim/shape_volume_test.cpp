/*
 * Checks how ShapeBuilder::build turns an action definition into the mesh of its setup record: the
 * tuning masks select a class, class 2 yields a box fanned out from its centre, class 1 a prism of
 * two shifted copies, and unusable input leaves the record untouched. Def supplies the definition
 * with its packed samples and Tuning the masks; the building tests fill both, build, and read the
 * result back through SetupMesh. Positions go in as packed words and are compared as decoded
 * offsets from the anchor. The last test fills a mesh by hand to reach its limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "game/sim/anim/shape_volume.h"

namespace {

// A packed position word from signed field values (x 9 bits, y and z 10 bits each).
uint32_t word(int ix, int iy, int iz) {
    // A set sign bit means zero or positive, and the fields hold magnitudes, not two's complement.
    // For word(-30, 250, 50) bits 30 and 29 are set and the fields hold 30, 250 and 50. Nothing is
    // masked: |ix| above 511, or |iy| or |iz| above 1023, would spill into the bits above.
    uint32_t w = 0;
    if (ix >= 0) w |= 1u << 31;
    if (iy >= 0) w |= 1u << 30;
    if (iz >= 0) w |= 1u << 29;
    return w | (static_cast<uint32_t>(std::abs(ix)) << 20) | (static_cast<uint32_t>(std::abs(iy)) << 10) |
           static_cast<uint32_t>(std::abs(iz));
}
// What those fields decode to with the range of 8 units.
Float4 value(int ix, int iy, int iz) { return {ix * 8.0f / 511.0f, iy * 8.0f / 1023.0f, iz * 8.0f / 1023.0f, 0.0f}; }

struct Def {
    std::unique_ptr<ActionDef> def = std::make_unique<ActionDef>();
    Def() { ActionDef::construct(def.get()); }
    void add_sample(int ix, int iy, int iz) {
        // A failed ASSERT returns from this helper only; the calling test carries on with fewer
        // samples.
        ActionDefPart* p = ActionDef::add_part(def.get(), 4);
        ASSERT_NE(p, nullptr);
        set_part_position_word(p, word(ix, iy, iz));
    }
    const SetupRecord& setup() const { return def->setup; }
};

// The box: the centre, then corners 1 to 8 (bottom -y: 1 (-,-), 2 (+,-), 3 (+,+), 4 (-,+) in
// x, z; top +y: 5 to 8 likewise). Fields are offsets from the centre (cx, cy, cz).
constexpr int kCx = 20, kCy = 300, kCz = 100, kH = 50;
const int kBox[9][3] = {{0, 0, 0},    {-kH, -kH, -kH}, {kH, -kH, -kH}, {kH, -kH, kH}, {-kH, -kH, kH},
                        {-kH, kH, -kH}, {kH, kH, -kH},   {kH, kH, kH},   {-kH, kH, kH}};

struct Tuning {
    TunablesRecord t;
    // Masks that make classify_by_masks give the wanted kind for a definition requiring bit 5.
    void classify_as(int kind) {
        // All three are cleared first so that one mask at most shares bit 5 with the definition; a
        // leftover bit could change the class.
        t.mask_a = t.mask_b = t.mask_c = Mask128{{0, 0}};
        if (kind == 2) t.mask_b = Mask128::bit(5);
        if (kind == 1) t.mask_a = Mask128::bit(5);
        if (kind == 0) t.mask_c = Mask128::bit(5);  // 2 again, unless none is shared: 3
    }
};

TEST(ShapeVolume, BoxDefinitionGetsItsNinePointsTwelveTetrahedraAndOutwardFaces) {
    Def d;
    d.def->required = Mask128::bit(5);
    d.def->anchor_word = word(kCx, kCy, kCz);
    // Sample order becomes point order, centre first, and the index table below relies on it.
    for (const auto& b : kBox) d.add_sample(kCx + b[0], kCy + b[1], kCz + b[2]);
    Tuning tuning;
    tuning.classify_as(2);
    ShapeBuilder::build(tuning.t, d.def.get());

    const SetupRecord& s = d.setup();
    ASSERT_EQ(SetupMesh::point_count(s), 9);
    for (int i = 0; i < 9; ++i) {  // p - anchor
        const Float4 p = SetupMesh::point(s, i);
        // Corner 1 expects x = (-30 - 20) * 8 / 511, about -0.783, but y = (250 - 300) * 8 / 1023,
        // about -0.391: equal field offsets are different lengths in x and y.
        const Float4 want = value(kCx + kBox[i][0], kCy + kBox[i][1], kCz + kBox[i][2]) - value(kCx, kCy, kCz);
        EXPECT_NEAR(p.x, want.x, 1e-5f) << i;
        EXPECT_NEAR(p.y, want.y, 1e-5f) << i;
        EXPECT_NEAR(p.z, want.z, 1e-5f) << i;
    }
    // Each row is the centre plus one surface triangle, two rows for each of the six sides:
    // {1,2,3} and {1,3,4} cover the bottom, {6,7,8} and {8,5,6} the top.
    const int order[12][4] = {{0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 2, 6}, {0, 1, 6, 5}, {0, 2, 7, 6}, {0, 2, 3, 7},
                              {0, 3, 7, 8}, {0, 3, 4, 8}, {0, 4, 8, 5}, {0, 4, 5, 1}, {0, 6, 7, 8}, {0, 8, 5, 6}};
    ASSERT_EQ(SetupMesh::tetrahedron_count(s), 12);
    for (int t = 0; t < 12; ++t) {
        int32_t c[4];
        SetupMesh::corners(s, t, c);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c[k], order[t][k]) << t;
    }
    ASSERT_EQ(SetupMesh::face_count(s), 12);
    const Float4 centre = SetupMesh::point(s, 0);
    for (int i = 0; i < 12; ++i) {
        const TetMeshFace f = SetupMesh::face(s, i);
        const std::set<int> corners{f.q[0], f.q[1], f.q[2]};
        const std::set<int> opposite{order[i][1], order[i][2], order[i][3]};
        EXPECT_EQ(corners, opposite) << i;  // the face without the centre
        const Float4 n{f.plane[0], f.plane[1], f.plane[2], 0};
        const Float4 a = SetupMesh::point(s, f.q[0]), b = SetupMesh::point(s, f.q[1]), c = SetupMesh::point(s, f.q[2]);
        EXPECT_NEAR(length3(n), 1.0f, 1e-5f);
        EXPECT_GT(dot3(n, a - centre), 0.0f) << i;                           // outwards
        // The stored normal opposes the cross product of the stored corner order, so code that
        // rebuilt it from q[0], q[1], q[2] would have to negate the result.
        EXPECT_GT(dot3(cross3(b - a, c - a), centre - a), 0.0f) << i;        // winding towards the centre
        // A point p lies on the face when dot3(n, p) equals plane[3], without a change of sign.
        EXPECT_NEAR(f.plane[3], dot3(n, a), 1e-5f);
        uint8_t fill[6];
        std::memcpy(fill, f.link, 6);
        for (uint8_t byte : fill) EXPECT_EQ(byte, 0xFF);
    }
    // The point mapped by the block is p - anchor.
    const Float4 mapped = SetupMesh::map(s, value(kCx, kCy, kCz));
    EXPECT_NEAR(length3(mapped), 0.0f, 1e-6f);
}

TEST(ShapeVolume, OtherClassesAndIncompleteInputBuildNothing) {
    const struct {
        const char* name;
        int kind;
        int samples;
        bool distinct_reference;
    } cases[] = {
        {"kind 3", 3, 9, true},
        {"kind 0 masks (class 2 of the third mask)", 0, 8, true},
        {"box with eight samples", 2, 8, true},
        {"no samples", 2, 0, true},
        {"extrusion without a direction", 1, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Def d;
        d.def->required = Mask128::bit(5);
        d.def->anchor_word = word(0, 100, 0);
        // With reference and anchor equal their difference is zero, which leaves class 1 nothing
        // to extrude along.
        d.def->reference_word = c.distinct_reference ? word(0, 0, 0) : d.def->anchor_word;
        for (int i = 0; i < c.samples; ++i) d.add_sample(kBox[i][0], kBox[i][1], kBox[i][2]);
        d.def->setup.translation[0] = 7.0f;  // a transform the builder must leave alone
        auto before = std::make_unique<SetupRecord>();
        // The records are compared byte for byte; memcpy carries any padding along, so padding
        // can't cause a false difference.
        std::memcpy(before.get(), &d.def->setup, sizeof(SetupRecord));
        Tuning tuning;
        tuning.classify_as(c.kind);
        ShapeBuilder::build(tuning.t, d.def.get());
        EXPECT_EQ(std::memcmp(before.get(), &d.def->setup, sizeof(SetupRecord)), 0);
    }
}

TEST(ShapeVolume, ClassesComeFromTheTuningMasks) {
    Def d;
    // The bit sits in preferred here and in required in the other tests, so either field can
    // decide the class. The rows show mask_b winning over mask_a, mask_c alone also giving 2, and
    // 3 when the masks share no bit with the definition.
    d.def->preferred = Mask128::bit(70);
    Tuning tuning;
    const struct {
        Mask128 a, b, c;
        int want;
    } cases[] = {
        {Mask128::bit(70), Mask128::bit(70), Mask128{{0, 0}}, 2},
        {Mask128::bit(70), Mask128{{0, 0}}, Mask128{{0, 0}}, 1},
        {Mask128{{0, 0}}, Mask128::bit(70), Mask128{{0, 0}}, 2},
        {Mask128{{0, 0}}, Mask128{{0, 0}}, Mask128{{0, 0}}, 3},
        {Mask128{{0, 0}}, Mask128{{0, 0}}, Mask128::bit(70), 2},
        {Mask128::bit(3), Mask128::bit(3), Mask128::bit(3), 3},
    };
    for (const auto& c : cases) {
        tuning.t.mask_a = c.a, tuning.t.mask_b = c.b, tuning.t.mask_c = c.c;
        EXPECT_EQ(classify_by_masks(tuning.t, *d.def), c.want);
    }
}

TEST(ShapeVolume, ExtrudedDefinitionGetsTwoShiftedCopiesAndInnerTetrahedra) {
    Def d;
    d.def->required = Mask128::bit(5);
    d.def->anchor_word = word(0, 0, 200);     // anchor ahead of the reference: t along +z
    d.def->reference_word = word(0, 0, 0);
    // A triangle round a centre point: its two shifted copies form a prism.
    const int samples[4][3] = {{-60, -60, 200}, {60, -60, 200}, {0, 80, 200}, {0, 0, 200}};
    for (const auto& p : samples) d.add_sample(p[0], p[1], p[2]);
    Tuning tuning;
    tuning.classify_as(1);
    ShapeBuilder::build(tuning.t, d.def.get());
    const SetupRecord& s = d.setup();
    ASSERT_EQ(SetupMesh::point_count(s), 8);
    for (int i = 0; i < 4; ++i) {
        const Float4 base = value(samples[i][0], samples[i][1], samples[i][2]) - value(0, 0, 200);
        for (int copy = 0; copy < 2; ++copy) {
            // Points 0 to 3 are the samples moved forward along t, 4 to 7 the same samples moved
            // back. They share the anchor's z of 200, so base.z is 0.
            const Float4 p = SetupMesh::point(s, i + 4 * copy);
            EXPECT_NEAR(p.x, base.x, 1e-5f);
            EXPECT_NEAR(p.y, base.y, 1e-5f);
            EXPECT_NEAR(p.z, base.z + (copy == 0 ? kExtrudeLength : -kExtrudeLength), 1e-5f) << i << copy;
        }
    }
    // Without this the loop below would pass on an empty mesh.
    ASSERT_GT(SetupMesh::tetrahedron_count(s), 0);
    for (int t = 0; t < SetupMesh::tetrahedron_count(s); ++t) {
        int32_t c[4];
        SetupMesh::corners(s, t, c);
        for (int k = 0; k < 4; ++k) EXPECT_LT(c[k], 8) << "a bounding-box corner in tetrahedron " << t;
    }
    EXPECT_EQ(SetupMesh::face_count(s), 0);
}

TEST(ShapeVolume, MeshListsStopAtTheirCapacities) {
    auto s = std::make_unique<SetupRecord>();
    SetupRecord::init(s.get());
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(SetupMesh::add_point(s.get(), {float(i), float(i * i), float(i % 3), 0}));
    EXPECT_FALSE(SetupMesh::add_point(s.get(), {0, 0, 0, 0}));
    EXPECT_EQ(SetupMesh::point_count(*s), 21);
    EXPECT_FALSE(SetupMesh::add_tetrahedron(s.get(), 0, 1, 2, 21));  // not a point of the mesh
    EXPECT_FALSE(SetupMesh::add_tetrahedron(s.get(), -1, 1, 2, 3));
    // Distinct edges run out first: 21 points give 210 pairs for 128 slots.
    int added = 0;
    // Neighbouring tetrahedra share edges: (0,1,2,3) brings six, (0,2,3,4) only 0-4, 2-4 and 3-4.
    // Comparing with the accepted calls shows that a refused one leaves the count as it was.
    for (int a = 0; a + 3 < 21; ++a)
        for (int b = a + 1; b + 2 < 21; ++b)
            if (SetupMesh::add_tetrahedron(s.get(), a, b, b + 1, b + 2)) ++added;
    EXPECT_LE(SetupMesh::edge_count(*s), 128);
    EXPECT_LE(SetupMesh::tetrahedron_count(*s), 128);
    EXPECT_EQ(SetupMesh::tetrahedron_count(*s), added);
    // A count written past the capacity (bytes from a file) is read bounded.
    s->list_e.count = 5000;
    s->points.count = 99;
    EXPECT_EQ(SetupMesh::tetrahedron_count(*s), 128);
    EXPECT_EQ(SetupMesh::point_count(*s), 21);
    TetMeshFace f{};
    s->list_a.count = 128;
    EXPECT_FALSE(SetupMesh::add_face(s.get(), f));
}

}  // namespace
