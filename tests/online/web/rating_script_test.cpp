// The rating script classes: a new Rating, a team's slots, match quality with its class, and the
// normal-distribution library.
#include <cmath>

#include "online/web/rating.h"
#include "tests/support/script_fixture.h"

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
    EXPECT_TRUE(truth("t:get(2) == nil and t:get(0) == nil"));
    EXPECT_TRUE(truth("t:add(Rating())"));
    EXPECT_FALSE(truth("t:add(Rating())"));  // two slots
    run("t:clear()");
    EXPECT_EQ(number("t.count"), 0);
    EXPECT_NE(run_error("t:add(5)").find("Rating"), std::string::npos);
}

TEST_F(RatingScript, MatchQualityGivesTheQualityAndItsClass) {
    run("a = TeamRating() a:add(Rating()) b = TeamRating() b:add(Rating()) q, c = SkillRating.match_quality(a, b)");
    const double sigma2 = 1000.0 * 1000.0 / 9.0, beta2 = kRatingBetaSquared;
    EXPECT_NEAR(number("q"), std::sqrt(2 * beta2 / (2 * beta2 + 2 * sigma2)), 1e-12);
    EXPECT_TRUE(truth("c == MatchQualityClass.quality_medium"));
    run("x = Rating() x.sigma = 10 a:clear() a:add(x) b:clear() b:add(x) q, c = SkillRating.match_quality(a, b)");
    EXPECT_TRUE(truth("c == MatchQualityClass.quality_high"));
    run("y = Rating() y.mean = 4000 y.sigma = 10 b:clear() b:add(y) q, c = SkillRating.match_quality(a, b)");
    EXPECT_TRUE(truth("c == MatchQualityClass.quality_low"));
}

TEST_F(RatingScript, NormalLibrary) {
    EXPECT_NEAR(number("RatingNormal.inverse_cdf(0.5, 12, 3)"), 12.0, 1e-9);
    EXPECT_NEAR(number("RatingNormal.cdf(1, 0, 1)"), 0.5 * std::erfc(-1.0 / std::sqrt(2.0)), 1e-15);
    EXPECT_NEAR(number("RatingNormal.pdf(0, 0, 2)"), 1.0 / (2.0 * std::sqrt(2.0 * M_PI)), 1e-15);
    EXPECT_FALSE(run_error("return RatingNormal.pdf('x', 0, 1)").empty());
    EXPECT_TRUE(truth("RatingEnumB.value_3 ~= nil"));
}

}  // namespace
