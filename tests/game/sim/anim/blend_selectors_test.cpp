// Blend selectors: axis and hull names, key alignment, the query turns and both picks.
#include "game/sim/anim/blend_selectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr float kIdentity[4] = {0, 0, 0, 1};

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
    EXPECT_EQ(blend_hull_mode_name(3), nullptr);
}

TEST(BlendSelectors, KeysRotateAndOffsetThenAlignWithTheirMean) {
    auto list = std::make_unique<BlendCandidateList>();
    const float quarter_y[4] = {0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};  // x onto -z
    const float offset[4] = {1, 0, 0, 0};
    list->push(1, quarter_y, offset);
    const float s[3] = {1, 0, 0};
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
    auto zero = keyed({{1, 0, 0}, {-1, 0, 0}});
    EXPECT_EQ(blend_prepare_keys_1d(*zero, 0, &phi), 0.0f);
}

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
    auto list = keyed({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}});
    BlendPick p;
    const float on_key[4] = {2, 0, 0, 0};
    blend_pick_2d(*list, 0, 2, on_key, 0, p);
    float w11 = 0, sum = 0;
    for (int j = 0; j < 3; ++j) {
        if (p.id[j] == 11) w11 = p.weight[j];
        sum += p.weight[j];
    }
    EXPECT_NEAR(w11, 1.0f, 1e-6f);
    EXPECT_NEAR(sum, 1.0f, 1e-6f);

    const float far[4] = {9, 0, -4, 0};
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
