// Blend selectors: axis and hull names, key alignment, the query turns and both picks.
#include "game/sim/anim/blend_selectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Quaternion in x, y, z, w order; as the rotation of a candidate it adds no turn, so only the
// offset shapes the key.
constexpr float kIdentity[4] = {0, 0, 0, 1};

// Builds candidates whose keys equal the given points, since the rotation is the identity, the
// scale is 1 and the added vector is zero. Ids count up from 10 in argument order, which lets a
// test recognise a candidate whatever position it ends up in.
std::unique_ptr<BlendCandidateList> keyed(std::initializer_list<std::array<float, 3>> keys) {
    auto list = std::make_unique<BlendCandidateList>();
    int32_t id = 10;
    for (const auto& k : keys) {
        const float offset[4] = {k[0], k[1], k[2], 0};
        list->push(id++, kIdentity, offset);
    }
    const float zero[3] = {0, 0, 0};
    blend_compute_keys(*list, 1.0f, zero);
    return list;
}

// A null or unknown name gives back the second argument, so the setting passed in survives a bad
// name. Axis names match in either case, while a hull mode must be spelled exactly.
TEST(BlendSelectors, NamesFoldCaseForAxesOnly) {
    EXPECT_EQ(blend_axis_from_name("Z", 0), 2);
    EXPECT_EQ(blend_axis_from_name("y", 0), 1);
    EXPECT_EQ(blend_axis_from_name("w", 1), 1);
    EXPECT_EQ(blend_axis_from_name(nullptr, 2), 2);
    EXPECT_EQ(blend_hull_mode_from_name("matching_x", 0), 2);
    EXPECT_EQ(blend_hull_mode_from_name("MATCHING_X", 1), 1);  // unknown: unchanged
    EXPECT_EQ(blend_hull_mode_from_name(nullptr, 1), 1);
    EXPECT_EQ(std::strlen(kHullModeNames[0]), 15u);
    EXPECT_EQ(std::strlen(kHullModeNames[1]), 10u);
    EXPECT_EQ(std::strlen(kHullModeNames[2]), 10u);
    // Modes run from 0 to 2, so 3 is the first index without a name and gives null.
    EXPECT_EQ(blend_hull_mode_name(3), nullptr);
}

TEST(BlendSelectors, KeysRotateAndOffsetThenAlignWithTheirMean) {
    auto list = std::make_unique<BlendCandidateList>();
    // A quaternion holds the sine and cosine of half the angle, so a quarter turn uses pi / 4,
    // about 0.7854.
    const float quarter_y[4] = {0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};  // x onto -z
    const float offset[4] = {1, 0, 0, 0};
    list->push(1, quarter_y, offset);
    const float s[3] = {1, 0, 0};
    // The factor 2 scales the offset but not the rotated vector: x is 1 * 2 + 0 = 2, and z is 0 *
    // 2 - 1 = -1.
    blend_compute_keys(*list, 2.0f, s);
    EXPECT_NEAR(list->items[0].key[0], 2.0f, 1e-6f);
    EXPECT_NEAR(list->items[0].key[2], -1.0f, 1e-6f);

    // Mean (1, 0, 1): heading -45 degrees, and the keys turn so that the mean lies along +z.
    auto two = keyed({{2, 0, 0}, {0, 0, 2}});
    float phi = 0;
    const float heading = blend_prepare_keys_1d(*two, 0, &phi);
    EXPECT_NEAR(heading, -45.0f, 1e-4f);
    const float mx = (two->items[0].key[0] + two->items[1].key[0]) / 2;
    const float mz = (two->items[0].key[2] + two->items[1].key[2]) / 2;
    EXPECT_NEAR(mx, 0.0f, 1e-5f);
    EXPECT_GT(mz, 0.0f);
    EXPECT_LE(two->items[0].key[0], two->items[1].key[0]);  // sorted along the axis
    // These two keys cancel to a zero mean, which has no direction to align with, so the heading
    // is exactly 0.
    auto zero = keyed({{1, 0, 0}, {-1, 0, 0}});
    EXPECT_EQ(blend_prepare_keys_1d(*zero, 0, &phi), 0.0f);
}

// Both functions get the same sine and cosine of 0.5 radians but turn the point in opposite
// senses, so z comes out as +s in one and -s in the other. Height, here 5, passes through both.
TEST(BlendSelectors, QueryTurnsOppositeWays) {
    const float q[3] = {1, 5, 0}, rem[2] = {0, 0};
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    float one[4], two[4];
    blend_query_1d(q, rem, s, c, 0.0f, one);
    blend_query_2d(q, rem, s, c, two);
    EXPECT_NEAR(one[0], c, 1e-5f);
    EXPECT_NEAR(one[2], s, 1e-5f);   // -theta: x turns towards +z
    EXPECT_NEAR(two[2], -s, 1e-5f);  // +theta
    EXPECT_EQ(one[1], 5.0f);
    EXPECT_NEAR(two[1], 5.0f, 1e-6f);
}

TEST(BlendSelectors, OneDimensionalBrackets) {
    // The keys stand at 0, 1 and 3 with ids 10, 11 and 12, and -1 marks an unused slot. The value
    // 1.5 is a quarter of the way from 1 to 3, so id 11 gets 0.75 and id 12 gets 0.25. Values
    // beyond an end, and NaN, pick one end key at full weight.
    auto list = keyed({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    const struct {
        float v;
        int32_t id0, id1;
        float w0, w1;
    } cases[] = {
        {0.5f, 10, 11, 0.5f, 0.5f}, {1.5f, 11, 12, 0.75f, 0.25f}, {-1, 10, -1, 1, 0},
        {3, 12, -1, 1, 0},          {7, 12, -1, 1, 0},             {NAN, 10, -1, 1, 0},
        {0, 10, 11, 1, 0},
    };
    for (const auto& c : cases) {
        const float values[4] = {c.v, 0, 0, 0};
        BlendPick p;
        blend_pick_1d(*list, 0, values, p);
        EXPECT_EQ(p.id[0], c.id0) << c.v;
        EXPECT_EQ(p.id[1], c.id1) << c.v;
        EXPECT_FLOAT_EQ(p.weight[0], c.w0) << c.v;
        EXPECT_FLOAT_EQ(p.weight[1], c.w1) << c.v;
        EXPECT_EQ(p.id[2], -1);
    }
    BlendCandidateList empty;
    BlendPick p;
    const float values[4] = {1, 0, 0, 0};
    blend_pick_1d(empty, 0, values, p);
    EXPECT_EQ(p.id[0], -1);
}

TEST(BlendSelectors, TwoDimensionalTriangles) {
    // The corners of a square of side 2 on x and z, with ids 10 to 13 in this order.
    auto list = keyed({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}});
    BlendPick p;
    const float on_key[4] = {2, 0, 0, 0};
    blend_pick_2d(*list, 0, 2, on_key, 0, p);
    float w11 = 0, sum = 0;
    // The slot that takes the matching key is left open, so its weight is found by id.
    for (int j = 0; j < 3; ++j) {
        if (p.id[j] == 11) w11 = p.weight[j];
        sum += p.weight[j];
    }
    EXPECT_NEAR(w11, 1.0f, 1e-6f);
    EXPECT_NEAR(sum, 1.0f, 1e-6f);

    const float far[4] = {9, 0, -4, 0};
    // The point lies outside the square on both axes. Each hull mode must still pick three real
    // candidates, with no negative weight and a sum of 1.
    for (int mode = 0; mode < 3; ++mode) {
        blend_pick_2d(*list, 0, 2, far, mode, p);
        sum = 0;
        for (int j = 0; j < 3; ++j) {
            EXPECT_GE(p.id[j], 10) << mode;
            EXPECT_GE(p.weight[j], 0.0f);
            sum += p.weight[j];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << mode;
    }
    BlendCandidateList empty;
    blend_pick_2d(empty, 0, 2, on_key, 0, p);
    EXPECT_EQ(p.id[0], -1);
    EXPECT_EQ(p.weight[0], 0.0f);
}

}  // namespace

namespace {

// The unused first sample of 100 must leave no trace. The blend goes from 2 a quarter of the way
// to 6, which is 3, and the factor 2 makes it 6. With no samples the result is zero.
TEST(BlendSelectors, DisplacementBlendUsesOnlyUsedSamples) {
    BlendDisplacementSamples d;
    d.count = 3;
    d.used[0] = 0;
    d.used[1] = d.used[2] = 1;
    d.samples[0][0] = 100;
    d.samples[1][0] = 2;
    d.samples[2][0] = 6;
    d.weights[2] = 0.25f;
    float out[4];
    blend_displacement(d, 2.0f, out);
    EXPECT_EQ(out[0], 2.0f * (2 + (6 - 2) * 0.25f));
    BlendDisplacementSamples none;
    blend_displacement(none, 2.0f, out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(BlendSelectors, EvaluationsPickFromTheQueryAheadOfTheMover) {
    auto set = std::make_unique<BlendCandidateSet>();
    // Candidates ahead (+z) at distances 2 and 4; the mover faces +z and has moved 1 ahead.
    const float near_offset[4] = {0, 0, 2, 0}, far_offset[4] = {0, 0, 4, 0};
    // Only list 1 is filled, so getting ids 7 and 8 back shows that the evaluation read that list.
    set->lists[1].push(7, kIdentity, near_offset);
    set->lists[1].push(8, kIdentity, far_offset);
    const float p[2] = {0, 1}, q[3] = {0, 0, 4}, f[4] = {0, 0, 1, 0}, s[3] = {0, 0, 0};
    BlendPick pick;
    blend_evaluate_1d(2, pick, p, 0.0f, 1.0f, q, 1, *set, f, 1.0f, s);
    EXPECT_FLOAT_EQ(set->remaining[1], 0.0f);
    EXPECT_FLOAT_EQ(set->displacement[2], 1.0f);
    EXPECT_NEAR(set->heading, 0.0f, 1e-5f);
    EXPECT_EQ(pick.id[0], 8);  // the query at 4 lands on the far key
    EXPECT_FLOAT_EQ(pick.weight[0], 1.0f);
    const float mid[3] = {0, 0, 3};
    // A query at 3 falls halfway between the keys at 2 and 4, so the two candidates share the
    // weight equally.
    blend_evaluate_1d(2, pick, p, 0.0f, 1.0f, mid, 1, *set, f, 1.0f, s);
    EXPECT_EQ(pick.id[0], 7);
    EXPECT_NEAR(pick.weight[0], 0.5f, 1e-5f);
    EXPECT_NEAR(pick.weight[1], 0.5f, 1e-5f);
}

}  // namespace
