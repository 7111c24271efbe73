// Team skill rating: the normal-distribution functions against the standard library, the draw
// margin, the correction functions with their tail forms, the team update, match quality and the
// rating of a finished match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "online/web/rating.h"

namespace {

constexpr double kBeta2 = (1000.0 / 6.0) * (1000.0 / 6.0);
constexpr double kTau2 = (1000.0 / 300.0) * (1000.0 / 300.0);

double std_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double std_pdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

TEST(RatingNormal, ErfcAndItsInverseAgreeWithTheStandardLibrary) {
    for (double x : {-5.0, -2.5, -1.0, -0.3, 0.0, 0.01, 0.5, 1.0, 2.0, 3.7, 6.0, 9.0}) {
        const double want = std::erfc(x);
        EXPECT_NEAR(rating_erfc(x), want, 1e-14 * std::max(want, 1e-300)) << x;
    }
    for (double p : {1e-12, 1e-6, 0.01, 0.3, 0.9, 1.0, 1.1, 1.7, 1.99, 2.0 - 1e-9}) {
        const double x = rating_inverse_erfc(p);
        EXPECT_NEAR(std::erfc(x), p, 1e-12 * p) << p;
    }
    // Outside (0, 2) a large finite value, never infinity or NaN.
    for (double p : {0.0, -1.0, 2.0, 3.0, std::nan("")}) EXPECT_TRUE(std::isfinite(rating_inverse_erfc(p))) << p;
    EXPECT_GT(rating_inverse_erfc(0.0), 10.0);
    EXPECT_LT(rating_inverse_erfc(2.0), -10.0);

    EXPECT_NEAR(rating_inverse_normal_cdf(0.5, 1234.5, 77.0), 1234.5, 1e-9);
    EXPECT_NEAR(rating_inverse_normal_cdf(0.975, 10.0, 2.0), 10.0 + 2.0 * 1.959963984540054, 1e-9);
    EXPECT_NEAR(rating_normal_cdf(12.0, 10.0, 2.0), std_cdf(1.0), 1e-15);
    EXPECT_NEAR(rating_normal_pdf(12.0, 10.0, 2.0), std_pdf(1.0) / 2.0, 1e-15);
    // erfinv(0.1) = 0.0888559904942577...; epsilon = 2 beta erfinv(0.1).
    EXPECT_NEAR(g_rating_draw_margin, 2.0 * (1000.0 / 6.0) * 0.088855990494257687, 1e-9);
}

TEST(RatingCorrections, DecisiveAndDrawFormsWithTheirTails) {
    const double c = 500.0, e = g_rating_draw_margin / c;
    double w = -1;
    const double v = rating_v_win(100.0, c, &w);
    const double d = 0.2 - e;
    EXPECT_NEAR(v, std_pdf(d) / std_cdf(d), 1e-12);
    EXPECT_NEAR(w, v * (v + d), 1e-12);
    // A very unlikely result: v = -d and w = 1 without dividing by the tiny probability.
    EXPECT_NEAR(rating_v_win(-40.0 * c, c, &w), 40.0 + e, 1e-9);
    EXPECT_EQ(w, 1.0);
    // A draw of equal sums moves no mean; w = 2e N(e) / D.
    EXPECT_EQ(rating_v_draw(0.0, c, &w), 0.0);
    EXPECT_NEAR(w, 2.0 * e * std_pdf(e) / (std_cdf(e) - std_cdf(-e)), 1e-9);
    // Far from a draw: the tail forms.
    EXPECT_NEAR(rating_v_draw(60.0 * c, c, &w), e - 60.0, 1e-9);
    EXPECT_EQ(w, 1.0);
    EXPECT_NEAR(rating_v_draw(-60.0 * c, c, &w), 60.0 - e, 1e-9);
}

RatingTeamMap team(std::initializer_list<std::pair<int32_t, Rating>> players) {
    RatingTeamMap m;
    for (const auto& [k, r] : players) m.find_or_insert(k).rating = r;
    return m;
}

// Pinned results of the two-team update (beta 1000/6, tau 1000/300, draw margin from a draw
// probability of 0.1), worked out apart from this code: a 1 v 1 win of equal default ratings,
// a 2 v 1 win of defaults and a 2 v 1 upset of unequal ratings.
TEST(RatingUpdate, WinnersRiseLosersFallAndADrawOfEqualsKeepsTheMeans) {
    struct Expected {
        int32_t key;
        double mean, sigma;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, Rating>> team, opponents;
        int32_t outcome;
        std::vector<Expected> expected;
    };
    const Rating d{};
    const Case cases[] = {
        {"1 v 1 won", {{1, d}}, {{2, d}}, +1, {{1, 1175.840608, 286.854975}}},
        {"1 v 1 lost", {{2, d}}, {{1, d}}, -1, {{2, 824.159392, 286.854975}}},
        {"2 v 1 won", {{1, d}, {2, d}}, {{3, d}}, +1, {{1, 1023.763342, 323.121819}, {2, 1023.763342, 323.121819}}},
        {"1 v 2 lost", {{3, d}}, {{1, d}, {2, d}}, -1, {{3, 976.236658, 323.121819}}},
        {"2 v 1 lost", {{1, Rating{1200, 100}}, {2, Rating{900, 250}}}, {{3, Rating{1000, 300}}}, -1,
         {{1, 1147.061160, 98.203178}, {2, 569.440716, 219.527358}}},
        {"1 v 2 won", {{3, Rating{1000, 300}}}, {{1, Rating{1200, 100}}, {2, Rating{900, 250}}}, +1,
         {{3, 1475.979516, 245.606938}}},
    };
    for (const Case& c : cases) {
        RatingTeamMap side, opponents, result;
        for (const auto& [k, r] : c.team) side.find_or_insert(k).rating = r;
        for (const auto& [k, r] : c.opponents) opponents.find_or_insert(k).rating = r;
        rating_update_team(result, side, opponents, c.outcome);
        for (const Expected& e : c.expected) {
            ASSERT_NE(result.find(e.key), nullptr) << c.what << " " << e.key;
            EXPECT_NEAR(result.find(e.key)->rating.mean, e.mean, 1e-5) << c.what << " " << e.key;
            EXPECT_NEAR(result.find(e.key)->rating.sigma, e.sigma, 1e-5) << c.what << " " << e.key;
        }
        for (const auto& [k, r] : c.opponents) EXPECT_EQ(result.find(k), nullptr) << c.what << ": opponents unchanged";
    }

    RatingTeamMap draw;
    const RatingTeamMap x = team({{1, Rating{900, 100}}, {2, Rating{1100, 200}}});
    const RatingTeamMap y = team({{3, Rating{1000, 150}}, {4, Rating{1000, 50}}});
    rating_update_team(draw, x, y, 0);
    EXPECT_DOUBLE_EQ(draw.find(1)->rating.mean, 900.0);
    EXPECT_DOUBLE_EQ(draw.find(2)->rating.mean, 1100.0);
    EXPECT_EQ(draw.find(3), nullptr);  // the opponents are not changed by this call
    const double cc2 = 100.0 * 100 + 200.0 * 200 + 150.0 * 150 + 50.0 * 50 + 4 * kBeta2;
    const double e = g_rating_draw_margin / std::sqrt(cc2);
    const double wd = 2.0 * e * std_pdf(e) / (std_cdf(e) - std_cdf(-e));
    const double s = 100.0 * 100 + kTau2;
    EXPECT_NEAR(draw.find(1)->rating.sigma, std::sqrt(s * (1.0 - wd * s / cc2)), 1e-9);
}

TEST(RatingQuality, IdenticalPlayersAndTheClasses) {
    TeamRating a, b;
    a.add(Rating{});
    b.add(Rating{});
    int32_t cls = -1;
    const double sigma2 = 1000.0 * 1000.0 / 9.0;
    const double q = rating_quality_of_teams(a, b, &cls);
    EXPECT_NEAR(q, std::sqrt(2 * kBeta2 / (2 * kBeta2 + 2 * sigma2)), 1e-12);
    EXPECT_EQ(cls, q >= kQualityThresholdHigh ? 2 : q >= kQualityThresholdLow ? 1 : 0);
    struct Case {
        double mean_b, sigma;
        int32_t cls;
    };
    for (const Case k : {Case{1000, 10, 2}, Case{1000, 333.3, 1}, Case{3000, 10, 0}}) {
        TeamRating x, y;
        x.add(Rating{1000, k.sigma});
        y.add(Rating{k.mean_b, k.sigma});
        rating_quality_of_teams(x, y, &cls);
        EXPECT_EQ(cls, k.cls) << k.mean_b << " " << k.sigma;
    }
    EXPECT_FALSE(a.add(Rating{}) && a.add(Rating{}));
    EXPECT_EQ(a.count, 2);
}

struct Owner final : RatingProfileOwner {
    std::vector<std::pair<bool, int32_t>> users;  // valid, id
    std::map<std::pair<int32_t, std::string>, double> fields;
    int32_t local_user_count() const override { return static_cast<int32_t>(users.size()); }
    bool user_is_valid(int32_t u) const override { return users[static_cast<size_t>(u)].first; }
    int32_t user_id(int32_t u) const override { return users[static_cast<size_t>(u)].second; }
    bool set_profile_field(int32_t u, const char* f, const void* v, uint32_t size) override {
        EXPECT_EQ(size, 8u);
        double d;
        std::memcpy(&d, v, 8);
        fields[{u, f}] = d;
        return true;
    }
};

TEST(RateMatch, WritesTheRatedPlayersProfilesAndSkipsSideZero) {
    Owner owner;
    owner.users = {{false, 7}, {true, 7}, {true, 9}, {true, 5}};
    const RatedPlayer players[] = {
        {Rating{}, 1, 1, 7},       // user 1 (user 0 has the id but is not valid)
        {Rating{}, 0, 1, 5},       // not rated
        {Rating{}, 2, 1, 9},       // user 2
        {Rating{1200, 90}, 2, 0, 0}};  // rated, no profile
    EXPECT_EQ(rate_match_result(owner, players, 4, 1), 2);
    EXPECT_EQ(owner.fields.size(), 4u);
    EXPECT_GT(owner.fields.at({1, "rating_mean"}), 1000.0);
    EXPECT_LT(owner.fields.at({2, "rating_mean"}), 1000.0);
    EXPECT_EQ(owner.fields.count({3, "rating_mean"}), 0u);

    // Side 0 takes no part: the same match without player 1 rates the same.
    Owner again;
    again.users = owner.users;
    const RatedPlayer fewer[] = {players[0], players[2], players[3]};
    rate_match_result(again, fewer, 3, 1);
    EXPECT_DOUBLE_EQ(again.fields.at({1, "rating_mean"}), owner.fields.at({1, "rating_mean"}));
    // A draw against the stronger side still lifts side 1's player, by less than a win.
    Owner drawn;
    drawn.users = owner.users;
    rate_match_result(drawn, players, 4, 0);
    EXPECT_GT(drawn.fields.at({1, "rating_mean"}), 1000.0);
    EXPECT_LT(drawn.fields.at({1, "rating_mean"}), owner.fields.at({1, "rating_mean"}));
}

}  // namespace
