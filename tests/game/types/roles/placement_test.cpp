// Delivery types, range rules, crossings and the placement model (engine side and script class).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/types/roles/delivery_types.h"
#include "game/types/roles/placement_model.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks placement from its parts up to the whole. A delivery name yields a pace flag and a range
// extension, a range rule turns depth, rings and name into distances, and the crossing functions
// find where a line meets a ring. PlacementModel::place then combines a rule, picked by its kind,
// with offsets, mirroring and direction to give one or two points. The last test drives the same
// model from script, where bad input raises an error instead of returning false.
TEST(DeliveryTypes, TableAndExactLookup) {
    // Pinning the lengths catches an edited name even where the text itself is not compared.
    const size_t lengths[15] = {4, 16, 14, 10, 22, 20, 6, 18, 16, 7, 19, 17, 7, 19, 17};
    for (int i = 0; i < 15; ++i) {
        const DeliveryTypeEntry& e = DeliveryTypeNames::kEntries[i];
        EXPECT_EQ(std::strlen(e.name), lengths[i]) << i;
        // The rest of each fixed-size name field must be zero, so the whole field has one defined
        // content.
        for (size_t j = std::strlen(e.name); j < sizeof(e.name); ++j) ASSERT_EQ(e.name[j], 0);
        EXPECT_EQ(e.pace, i < 9) << i;
        EXPECT_EQ(DeliveryTypeNames::is_pace(e.name), i < 9);
        EXPECT_EQ(DeliveryTypeNames::range_extension(e.name), e.range_extension);
        if (i >= 12) {
            EXPECT_EQ(e.range_extension, 0.0f);
        }
    }
    EXPECT_STREQ(DeliveryTypeNames::kEntries[9].name, "LegSpin");
    EXPECT_STREQ(DeliveryTypeNames::kEntries[12].name, "OffSpin");
    // A failed lookup also gives 0, so a name with a nonzero extension is needed to prove that the
    // lookup finds anything.
    EXPECT_NE(DeliveryTypeNames::range_extension("LegSpin"), 0.0f);
    // Matching is exact: another case, a trailing space, a prefix, an empty name and null all
    // count as unknown, giving extension 0 and no pace.
    for (const char* miss : {"legspin", "LegSpin ", "Leg", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(DeliveryTypeNames::range_extension(miss), 0.0f);
        EXPECT_FALSE(DeliveryTypeNames::is_pace(miss));
    }
}

TEST(DeliveryTypes, RangeRules) {
    const char* pace = DeliveryTypeNames::kEntries[3].name;
    const float ext = DeliveryTypeNames::range_extension("LegSpin");
    struct Case { PlacementRangeRule rule; float t; const char* name; float o; PlacementRange want; };
    // In the outer ring rule o moves both ends, while in the inner one it moves only the far end.
    // With t 0, o 1 and LegSpin, the outer range runs from 21 to 22 + ext and the inner from 10 to
    // 11 + ext. The factor 0.25 reaches k only for a pace name under range_behind_by_type; the
    // other cases keep 1.
    const Case cases[] = {
        {range_from_depth, 5, "LegSpin", 1, {6, 6 + ext, 1}},
        {range_point_at_depth, 5, "LegSpin", 3, {8, 0, 1}},
        {range_behind_by_type, 5, pace, 2, {-2, -2, 0.25f}},
        {range_behind_by_type, 5, "OffSpin", 2, {-2, -2, 1}},
        {range_between_outer_rings, 0, "LegSpin", 1, {20 + 1, 20 + 2 + ext, 1}},
        {range_between_outer_rings, 1, "Nope", 1, {50 + 1, 50 + 2, 1}},
        {range_between_inner_rings, 0, "LegSpin", 1, {10, 10 + 1 + ext, 1}},
        {range_between_inner_rings, 1, "LegSpin", 0, {20, 20 + ext, 1}},
        {range_behind, 5, pace, 4, {-4, -4, 1}},
    };
    for (const Case& c : cases) {
        // The constants 10, 20 and 50 are the ring distances: t moves the inner rule from 10 to 20
        // and the outer rule from 20 to 50.
        const PlacementRange r = c.rule(c.t, 10, 20, 50, c.name, 0.25f, c.o);
        EXPECT_FLOAT_EQ(r.a, c.want.a);
        EXPECT_FLOAT_EQ(r.b, c.want.b);
        EXPECT_FLOAT_EQ(r.k, c.want.k);
    }
}

TEST(Placement, CrossingsOfCapsuleAndCircle) {
    PlacementPoint out[2] = {};
    // Capsule of radius 2 around (0, -5)..(0, 5), line along +x from the centre.
    placement_ring_crossings({0, 0}, {1, 0}, {0, -5}, {0, 5}, 2, out);
    // The first result lies ahead along the direction from the first point to the second, and the
    // second result lies behind. Callers rely on this order to tell the two crossings apart.
    EXPECT_FLOAT_EQ(out[0].x, 2);
    EXPECT_FLOAT_EQ(out[1].x, -2);
    // Along +y from (0, 4): leaves through the end cap at (0, 7).
    placement_ring_crossings({0, 4}, {0, 5}, {0, -5}, {0, 5}, 2, out);
    EXPECT_FLOAT_EQ(out[0].y, 7);
    EXPECT_FLOAT_EQ(out[1].y, -7);
    // Diagonal through the end cap centre: distance r along the line.
    placement_ring_crossings({0, 5}, {1, 6}, {0, -5}, {0, 5}, 2, out);
    EXPECT_NEAR(std::hypot(out[0].x, out[0].y - 5), 2, 1e-5);
    placement_circle_crossings({0, 3}, {1, 3}, {0, 0}, 5, out);
    // At height 3 in a circle of radius 5 the half chord is sqrt(25 - 9) = 4.
    EXPECT_FLOAT_EQ(out[0].x, 4);
    EXPECT_FLOAT_EQ(out[1].x, -4);
    out[0] = {9, 9};
    placement_circle_crossings({0, 30}, {1, 30}, {0, 0}, 5, out);  // misses: left as given
    EXPECT_EQ(out[0].x, 9);
}

// Ignores the reference and shifts x by 100, far more than any distance used in the test, so an
// adjusted point is easy to recognise.
PlacementPoint shift_adjust(const void*, PlacementPoint p, float) { return {p.x + 100, p.y}; }

TEST(Placement, PlaceMirrorsScalesAndAdjusts) {
    PlacementModel m;
    m.kind = 0;  // range_from_depth
    m.distance = 3;
    PlacementModel::PlaceArgs a{};
    a.h = 10, a.r1 = 2, a.r2 = 4, a.rc = 30, a.name = "OffSpin", a.s = 0.5f, a.hand = true, a.direction = {1, 0};
    PlacementModel::PlaceResult r{};
    ASSERT_TRUE(m.place(a, &r));
    EXPECT_FLOAT_EQ(r.first.x, 3);
    // The y of 5 agrees with h 10 times s 0.5, apart from the distance 3 that went into x.
    EXPECT_FLOAT_EQ(r.first.y, 5);
    EXPECT_FLOAT_EQ(r.second.x, 3);  // OffSpin extends 0
    EXPECT_TRUE(r.has_second);
    a.direction = {2, 0};  // twice as far along the unnormalised direction
    ASSERT_TRUE(m.place(a, &r));
    EXPECT_FLOAT_EQ(r.first.x, 6);
    a.direction = {1, 0};
    a.hand = false;
    ASSERT_TRUE(m.place(a, &r));
    // Clearing hand mirrors x and turns 3 into -3.
    EXPECT_FLOAT_EQ(r.first.x, -3);
    // Between the inner rings with t = 0: the first point on ring 1, offset and y scale applied.
    m.kind = 4;
    m.distance = 0;
    const PlacementModel::OffsetItem off[] = {{"OffSpin", {1, 2}}};
    ASSERT_TRUE(m.set_offsets(off, 1));
    a.hand = true, a.s = 0, a.o = 1;
    ASSERT_TRUE(m.place(a, &r));
    EXPECT_FLOAT_EQ(r.first.x, 2);     // ring 1 at x = 2, offset x 1 x s (0)
    EXPECT_FLOAT_EQ(r.second.x, 3);    // + o
    m.kind = 1;  // point at depth: no second distance
    ASSERT_TRUE(m.place(a, &r));
    EXPECT_FALSE(r.has_second);
    // The result still held 3 from the call before, so place has to reset the second point even
    // when it reports none.
    EXPECT_FLOAT_EQ(r.second.x, 0);
    // Kind 4 with a reference: Q2 = N, Q1 = N + (Q2 - Q1).
    m.kind = 4;
    int reference = 0;
    a.reference = &reference;
    g_placement_adjust_point = shift_adjust;
    ASSERT_TRUE(m.place(a, &r));
    // The hook is global, so an adjuster that returns the point unchanged goes in before later
    // tests place anything.
    g_placement_adjust_point = [](const void*, PlacementPoint p, float) { return p; };
    EXPECT_FLOAT_EQ(r.second.x, 103);
    // Only the second point goes through the adjuster, 3 becoming 103. The first is then set
    // beyond it by the old gap between the two, which gives 104.
    EXPECT_FLOAT_EQ(r.first.x, 103 + (3 - 2));
    m.kind = 7;
    EXPECT_FALSE(m.place(a, &r));
}

TEST(Placement, OffsetsHoldTenNames) {
    PlacementModel m;
    PlacementModel::OffsetItem items[11];
    char names[11][8];
    for (int i = 0; i < 11; ++i) {
        std::snprintf(names[i], sizeof names[i], "n%d", i);
        items[i] = {names[i], {float(i), 1}};
    }
    ASSERT_TRUE(m.set_offsets(items, 10));
    // The scale multiplies the stored offset: x 9 times 2 is 18.
    EXPECT_FLOAT_EQ(m.named_offset(false, 2, "n9").x, 18);
    // A list that is too long is refused as a whole, not cut to ten, so the earlier offsets stay
    // in use.
    EXPECT_FALSE(m.set_offsets(items, 11));
    EXPECT_EQ(m.offset_count, 10);  // unchanged
    EXPECT_FLOAT_EQ(m.named_offset(false, 1, "n3").x, 3);
    // An unknown name gives a zero offset, not an error.
    EXPECT_FLOAT_EQ(m.named_offset(false, 1, "n10").x, 0);
}

class PlacementScript : public ScriptFixture {};

TEST_F(PlacementScript, PlaceOffsetsAndKind) {
    run("m = PlacementModel() m.kind = PlacementKind.kind_4 m.distance = 3 m.angle = 90");
    EXPECT_TRUE(truth("m.kind == PlacementKind.kind_4"));
    run("m.kind = PlacementKind.kind_0");
    run("p1, p2, more = m:place(10, 2, 4, 30, 'OffSpin', false, 0, true, Float2ValueA(1, 0))");
    // Turning by 90 degrees leaves a small rounding error in x, hence the tolerance.
    EXPECT_NEAR(number("p1.x"), 0, 1e-5);
    EXPECT_NEAR(number("p1.y"), 3, 1e-5);  // turned 90 degrees
    EXPECT_TRUE(truth("more"));
    run("m.offsets = {OffSpin = Float2ValueA(1, 2), LegSpin = Float2ValueA(3, 4)}");
    EXPECT_EQ(number("m:offset(true, 2, 'LegSpin').y"), 8);
    EXPECT_EQ(number("m.offsets.OffSpin.x"), 1);
    // The rejected assignment must leave the earlier kind in place, as the next check shows.
    EXPECT_FALSE(run_error("m.kind = 7").empty());
    EXPECT_TRUE(truth("m.kind == PlacementKind.kind_0"));
    std::string many = "m.offsets = {";
    for (int i = 0; i < 11; ++i) many += "n" + std::to_string(i) + " = Float2ValueA(0, 0),";
    // Eleven names raise an error that states the limit, and LegSpin from the earlier table can
    // still be read afterwards.
    EXPECT_NE(run_error(many + "}").find("at most 10"), std::string::npos);
    EXPECT_EQ(number("m.offsets.LegSpin.x"), 3);
    // A string in place of a number, and a number in place of the direction vector, both raise
    // script errors.
    EXPECT_FALSE(run_error("m:place(10, 2, 4, 'x', 'OffSpin', false, 0, true, Float2ValueA(1, 0))").empty());
    EXPECT_FALSE(run_error("m:place(10, 2, 4, 30, 'OffSpin', false, 0, true, 5)").empty());
}

}  // namespace
