// The candidate list: filling from descriptions and the chain of selection steps.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/bindings/candidate_list.h"
#include "tests/support/script_fixture.h"

namespace {

// The generator step written out from its definition: sign-extend, multiply, add, shift right by
// two arithmetically, keep 31 bits.
int32_t next_state(int32_t s) {
    const unsigned __int128 product = static_cast<unsigned __int128>(static_cast<uint64_t>(static_cast<int64_t>(s))) *
                                      6364136223846793005ull;
    const uint64_t x = static_cast<uint64_t>(product) + 1442695040888963407ull;
    const int64_t shifted = static_cast<int64_t>(x) / 4 - ((static_cast<int64_t>(x) % 4) < 0 ? 1 : 0);
    return static_cast<int32_t>(static_cast<uint64_t>(shifted) & 0x7FFFFFFFull);
}

class Candidates : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // a and b tie at distance 3, c sits on the point, d is far and heavy.
        run("P = Float2ValueA(0, 0) Q = Float2ValueA(0, 0) "
            "function v(x, z) return Float4ValueA(x, 0, z, 0) end "
            "function tags(...) local t = {true} for _, k in ipairs({...}) do t[k] = true end return t end "
            "function choose(l, steps, exclusions, point, gen, second) "
            "  return l:choose(steps, exclusions or {}, nil, point or P, nil, nil, gen or Lcg31(1), Q, second or Q) end "
            "l = CandidateList() "
            "filled = l:fill({{name = 'a', position = v(3, 0), weight = 1, tags = tags(CandidateTag.tag_02)}, "
            "  {name = 'b', position = v(0, -3), weight = 1, tags = tags(CandidateTag.tag_02, CandidateTag.tag_21)}, "
            "  {name = 'c', position = v(0, 0), radius = 1, tags = tags(CandidateTag.tag_07)}, "
            "  {position = v(1, 1)}, "
            "  {name = 'd', position = v(10, 0), weight = 2}}, 0.5)");
    }
};

TEST_F(Candidates, FillReadsDescriptions) {
    EXPECT_TRUE(truth("filled"));
    EXPECT_EQ(number("l.count"), 4);  // the unnamed description is skipped
    EXPECT_EQ(number("l.scale"), 0.5);
    EXPECT_EQ(number("l:tag_mask_at(2)"), (1 << 2) | (1 << 21));
    EXPECT_EQ(number("CandidateList():instance_size()"), 4128);
    EXPECT_EQ(number("CandidateList().scale"), 0.25);
    // Without an array entry the tags table has no length and gives no tags.
    run("l2 = CandidateList() l2:fill({{name = 'x', tags = {[CandidateTag.tag_03] = true}}}, 1)");
    EXPECT_EQ(number("l2:tag_mask_at(1)"), 0);
    run("many = {} for i = 1, 70 do many[i] = {name = 'n' .. i} end l2:fill(many, 1)");
    EXPECT_EQ(number("l2.count"), 64);
    EXPECT_EQ(text("l2:name_at(64)"), "n64");
    EXPECT_FALSE(truth("l2:fill({}, 1)"));
}

TEST_F(Candidates, NearestFarthestAndSecondPoint) {
    struct Case {
        const char* steps;
        const char* chosen;
    };
    const Case cases[] = {
        {"{{mode = CandidateSelectionMode.nearest, tag = CandidateTag.tag_02}}", "a"},  // tie: the earlier wins
        // Tag 0 chooses none: the fallback takes the nearest eligible (c, on the point, lies inside
        // its own radius and is not eligible).
        {"{{mode = CandidateSelectionMode.nearest}}", "a"},
        {"{{mode = CandidateSelectionMode.farthest, tag = CandidateTag.tag_21}}", "b"},
        // c is the only candidate with tag 7 and lies on the point: farthest chooses none, and the
        // fallback takes the nearest eligible (c is inside its own radius).
        {"{{mode = CandidateSelectionMode.none}, {mode = CandidateSelectionMode.farthest, tag = CandidateTag.tag_07}}", "a"},
        {"{{mode = CandidateSelectionMode.nearest_second_point, tag = CandidateTag.tag_02}}", "b"},
        {"{}", "c"},  // no steps: the fallback over the whole list
    };
    run("Q = Float2ValueA(0, -2.5)");
    for (const Case& c : cases)
        EXPECT_EQ(text(std::string("choose(l, ") + c.steps + ")"), c.chosen) << c.steps;
}

TEST_F(Candidates, WeightedPickFollowsTheGenerator) {
    // Eligible: a (1), b (1), c (0, but out: inside its radius), d (2): F = 4; sorted by distance
    // a, b, d with cumulative weights 1, 2, 4. X = 4u picks a for u <= 1/4, b up to 1/2, else d.
    int32_t seeds[3] = {-1, -1, -1};
    for (int32_t seed = 1; seed < 1000 && (seeds[0] < 0 || seeds[1] < 0 || seeds[2] < 0); ++seed) {
        const double u = next_state(seed) / 2147483648.0;
        const int k = u <= 0.25 ? 0 : (u <= 0.5 ? 1 : 2);
        if (seeds[k] < 0 && std::abs(u - 0.25) > 1e-3 && std::abs(u - 0.5) > 1e-3) seeds[k] = seed;
    }
    const char* expected[3] = {"a", "b", "d"};
    for (int k = 0; k < 3; ++k) {
        ASSERT_GE(seeds[k], 0);
        run("g = Lcg31(" + std::to_string(seeds[k]) + ") r = choose(l, {{mode = CandidateSelectionMode.weighted}}, nil, nil, g)");
        EXPECT_EQ(text("r"), expected[k]) << seeds[k];
        EXPECT_EQ(number("g:next_below(2147483647)"), next_state(next_state(seeds[k])) % 2147483647);
    }
    // All weights 0: the nearest eligible candidate.
    run("z = CandidateList() z:fill({{name = 'far', position = v(5, 0)}, {name = 'near', position = v(1, 0)}}, 1)");
    EXPECT_EQ(text("choose(z, {{mode = CandidateSelectionMode.weighted}})"), "near");
}

TEST_F(Candidates, SideRulesAndClearSteps) {
    // The point has a positive second coordinate: b (z = -3) is on the other side.
    run("P = Float2ValueA(0, 1) s = CandidateList() "
        "s:fill({{name = 'same', position = v(0, 2)}, {name = 'other', position = v(0, -4)}, "
        "        {name = 'filtered', position = v(0, -1.5), side_filter = true}}, 0.25)");
    // Mode 5 puts same-side candidates behind the others; the filtered one is not eligible.
    EXPECT_EQ(text("choose(s, {{mode = CandidateSelectionMode.nearest_other_side}})"), "other");
    EXPECT_EQ(text("choose(s, {{mode = CandidateSelectionMode.weighted}})"), "same");  // nearest of the eligible
    // Clear: an exclusion point next to the way to 'same' leaves only 'other' (radius 4 x 0.25).
    run("ex = {{point = Float2ValueA(0.5, 1.9), entity = 3}}");
    EXPECT_EQ(text("choose(s, {{mode = CandidateSelectionMode.clear}}, ex)"), "other");
    EXPECT_EQ(text("choose(s, {{mode = CandidateSelectionMode.clear}}, {{point = Float2ValueA(9, 9)}})"), "same");
}

TEST_F(Candidates, FailuresAndErrors) {
    EXPECT_EQ(text("choose(CandidateList(), {{mode = CandidateSelectionMode.nearest}})"), kNoCandidatesText);
    run("ex = {} for i = 1, 55 do ex[i] = {point = Float2ValueA(i, i)} end");
    EXPECT_EQ(text("choose(l, {{mode = CandidateSelectionMode.nearest}}, ex)"), kTooManyExclusionsText);
    run("ex[55] = nil");
    EXPECT_EQ(text("choose(l, {{mode = CandidateSelectionMode.nearest, tag = CandidateTag.tag_02}}, ex)"), "a");
    run("holed = {{mode = CandidateSelectionMode.none}, {mode = CandidateSelectionMode.nearest}} holed[1] = nil");
    ASSERT_EQ(number("#holed"), 2);
    EXPECT_NE(run_error("choose(l, holed)").find("nil"), std::string::npos);
    EXPECT_FALSE(run_error("l:choose({}, {}, nil, 3)").empty());
}

TEST(CandidateChooser, SortingTheListItselfReordersIt) {
    CandidateList list;
    list.construct();
    const float xs[3] = {5, 1, 3};
    for (float x : xs) {
        Candidate c{};
        c.position[0] = x;
        c.radius = 100.0f;  // nobody is eligible: the pool is the list
        c.name = StringPool::instance().intern("n", 1);
        list.append(c);
    }
    const CandidateStep step{kSelection_nearest_other_side, 0};
    const float point[2] = {0, 0};
    int32_t state = 1;
    ASSERT_NE(choose_candidate(list, &step, 1, nullptr, 0, point, point, state), nullptr);
    EXPECT_EQ(list.items[0].position[0], 1.0f);
    EXPECT_EQ(list.items[2].position[0], 5.0f);
    EXPECT_EQ(state, 1);  // only weighted steps draw
    list.release_all();
}

}  // namespace
