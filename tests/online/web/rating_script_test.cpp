// The rating script classes: a new Rating, a team's slots, match quality with its class, and the
// normal-distribution library.
#include <cmath>

#include <memory>

#include "game/records/match_state.h"
#include "online/web/rated_players_lookup.h"
#include "online/web/rating.h"
#include "online/web/rating_profiles.h"
#include "tests/support/script_fixture.h"

// Runs short Lua snippets in the fixture's script state and compares what they return with
// constants, closed formulas or the C++ rating code. Bound MatchState objects are handed to
// scripts as globals named state, and globals set by one snippet are read by later checks in the
// same test, so the order of the lines within a test matters.
extern LuaBoundClass g_match_state_class;

namespace {

using RatingScript = ScriptFixture;

TEST_F(RatingScript, NewRatingAndTeamSlots) {
    EXPECT_EQ(number("Rating().mean"), 1000.0);
    EXPECT_NEAR(number("Rating().sigma"), 1000.0 / 3.0, 1e-12);
    run("r = Rating() r.mean = 1500 r.sigma = 40 t = TeamRating()");
    EXPECT_EQ(number("t.count"), 0);
    EXPECT_TRUE(truth("t:add(r)"));
    EXPECT_EQ(number("t.count"), 1);
    EXPECT_EQ(number("t:get(1).mean"), 1500.0);
    EXPECT_EQ(number("t:get(1).sigma"), 40.0);
    // Slots count from 1 in script; with one rating added, both 0 and 2 give nil instead of an
    // error.
    EXPECT_TRUE(truth("t:get(2) == nil and t:get(0) == nil"));
    EXPECT_TRUE(truth("t:add(Rating())"));
    EXPECT_FALSE(truth("t:add(Rating())"));  // two slots
    run("t:clear()");
    EXPECT_EQ(number("t.count"), 0);
    // A full team answers false, but an argument of the wrong type raises an error naming the
    // expected class.
    EXPECT_NE(run_error("t:add(5)").find("Rating"), std::string::npos);
}

TEST_F(RatingScript, MatchQualityGivesTheQualityAndItsClass) {
    // Both results go into globals, q for the quality and c for the class, which the checks below
    // read.
    run("a = TeamRating() a:add(Rating()) b = TeamRating() b:add(Rating()) q, c = SkillRating.match_quality(a, b)");
    const double sigma2 = 1000.0 * 1000.0 / 9.0, beta2 = kRatingBetaSquared;
    // With equal means only the spread term is left. For a beta of 1000/6 that is sqrt(55556 /
    // (55556 + 222222)), about 0.447.
    EXPECT_NEAR(number("q"), std::sqrt(2 * beta2 / (2 * beta2 + 2 * sigma2)), 1e-12);
    EXPECT_TRUE(truth("c == MatchQualityClass.quality_medium"));
    // Sigma 10 adds only 200 to the same denominator, so the quality rises to about 0.998.
    run("x = Rating() x.sigma = 10 a:clear() a:add(x) b:clear() b:add(x) q, c = SkillRating.match_quality(a, b)");
    EXPECT_TRUE(truth("c == MatchQualityClass.quality_high"));
    // Team a still holds x at mean 1000; the gap of 3000 alone drops the class, since both sigmas
    // stay small.
    run("y = Rating() y.mean = 4000 y.sigma = 10 b:clear() b:add(y) q, c = SkillRating.match_quality(a, b)");
    EXPECT_TRUE(truth("c == MatchQualityClass.quality_low"));
}

// Side 1 (profile 7) beats side 2 (profile 9 and invalid user 11's profile); a side-0 player
// shares user 7's profile and takes no part; a side-1 player without a profile is rated but
// written nowhere.
TEST_F(RatingScript, RateMatchWritesTheValidUsersProfiles) {
    auto state = std::make_unique<MatchState>();
    // The script gets a plain pointer while the unique_ptr keeps ownership, so the state must
    // outlive the calls that use it.
    LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
    lua_setglobal(L, "state");
    // Script user positions count from 1, so set_valid(3, false) here matches set_valid(2, false)
    // on the C++ object below. The last two arguments of add_rated_player are the side and an
    // optional user id.
    run("p = RatingProfiles() p:add_user(7) p:add_user(9) p:add_user(11) p:set_valid(3, false)"
        " state:add_rated_player(1000, 1000 / 3, 1, 7) state:add_rated_player(1000, 1000 / 3, 2, 9)"
        " state:add_rated_player(1500, 20, 0, 7) state:add_rated_player(900, 100, 2, 11)"
        " state:add_rated_player(1100, 90, 1)");
    EXPECT_TRUE(truth("p:rating(1) == nil")) << "unrated before the match";
    run("SkillRating.rate_match(p, state, 257)");  // low byte 1: side 1 won

    LocalRatingProfiles expected;
    for (int32_t id : {7, 9, 11}) expected.add_user(id);
    expected.set_valid(2, false);
    // The same players rated directly in C++ give the reference, which is why the means and sigmas
    // can be compared exactly.
    rate_match_result(expected, state->rated_players, 1);
    for (int user = 0; user < 2; ++user) {
        const std::string call = "p:rating(" + std::to_string(user + 1) + ")";
        // p:rating returns mean and sigma; the extra parentheses keep the first value and
        // select(2, ...) takes the second.
        EXPECT_EQ(number("(" + call + ")"), expected.record(user)->rating.mean);
        EXPECT_EQ(number("select(2, " + call + ")"), expected.record(user)->rating.sigma);
    }
    EXPECT_GT(number("(p:rating(1))"), 1000.0) << "side 1 won";
    EXPECT_LT(number("(p:rating(2))"), 1000.0);
    EXPECT_LT(number("select(2, p:rating(1))"), 1000.0 / 3.0);
    EXPECT_TRUE(truth("p:rating(3) == nil")) << "an invalid user is skipped";

    // Fresh profiles and the same players with the opposite result, so the directions must swap.
    run("q = RatingProfiles() q:add_user(7) q:add_user(9) SkillRating.rate_match(q, state, 2)");
    EXPECT_LT(number("(q:rating(1))"), 1000.0) << "result 2: side 2 won";
    EXPECT_GT(number("(q:rating(2))"), 1000.0);
    EXPECT_NE(run_error("SkillRating.rate_match(state, state, 1)").find("RatingProfiles"), std::string::npos);
    EXPECT_NE(run_error("SkillRating.rate_match(p, p, 1)").find("MatchState"), std::string::npos);
}

// The match state's module installs the rated-players lookup; without it rating a match is a
// script error rather than a call through a null lookup.
TEST_F(RatingScript, RateMatchWithoutTheMatchStateModuleIsAScriptError) {
    ASSERT_NE(g_rated_players_lookup, nullptr);
    auto state = std::make_unique<MatchState>();
    LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
    lua_setglobal(L, "state");
    run("p = RatingProfiles() p:add_user(7)");
    const RatedPlayersLookup installed = g_rated_players_lookup;
    g_rated_players_lookup = nullptr;
    const std::string error = run_error("SkillRating.rate_match(p, state, 1)");
    // Restored before the check, since the lookup is a global that other tests rely on.
    g_rated_players_lookup = installed;
    EXPECT_NE(error.find("match state's module is not loaded"), std::string::npos) << error;
}

TEST_F(RatingScript, ProfilesHoldEightUsers) {
    // add_user returns the new user's position, 1 to 8; a ninth gives nil.
    run("p = RatingProfiles() for i = 1, 8 do assert(p:add_user(100 + i) == i) end");
    EXPECT_TRUE(truth("p:add_user(200) == nil"));
    EXPECT_EQ(number("p.count"), 8);
    EXPECT_EQ(number("p:user_id(8)"), 108);
    EXPECT_NE(run_error("p:user_id(9)").find("range"), std::string::npos);
    RatingProfileRecord r;
    const double v = 5.0;
    r.set_field("rating_other", &v, 8);
    // A known field with size 4 is ignored, because the value must be an 8-byte double.
    r.set_field(kRatingMeanField, &v, 4);
    EXPECT_EQ(r.rated, 0) << "unknown fields and other sizes leave the record";
    // One accepted field is enough to mark the record as rated.
    r.set_field(kRatingSigmaField, &v, 8);
    EXPECT_EQ(r.rating.sigma, 5.0);
    EXPECT_EQ(r.rated, 1);
}

TEST_F(RatingScript, NormalLibrary) {
    EXPECT_NEAR(number("RatingNormal.inverse_cdf(0.5, 12, 3)"), 12.0, 1e-9);
    // The expected value is about 0.8413, the share of a standard normal below one sigma.
    EXPECT_NEAR(number("RatingNormal.cdf(1, 0, 1)"), 0.5 * std::erfc(-1.0 / std::sqrt(2.0)), 1e-15);
    EXPECT_NEAR(number("RatingNormal.pdf(0, 0, 2)"), 1.0 / (2.0 * std::sqrt(2.0 * M_PI)), 1e-15);
    EXPECT_FALSE(run_error("return RatingNormal.pdf('x', 0, 1)").empty());
    EXPECT_TRUE(truth("RatingEnumB.value_3 ~= nil"));
}

}  // namespace
