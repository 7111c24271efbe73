/*
 * Rates players by treating a side's strength as the sum of its players' Gaussians.
 * rate_match_result splits the players into two sides and runs rating_update_team once for each
 * into a separate map, so both runs see the ratings from before the match. The corrections v and w
 * rest on the erfc below and on a draw margin computed at start-up. The new values then go to the
 * owner's matching local users. Match quality uses the same sums but stores nothing.
 */
#include "online/web/rating.h"

#include <cmath>

namespace {

// The Chebyshev expansion of erfc (the published 28-coefficient form).
constexpr double kErfcCoefficients[28] = {
    -1.3026537197817094,   6.4196979235649026e-1, 1.9476473204185836e-2, -9.561514786808631e-3,
    -9.46595344482036e-4,  3.66839497852761e-4,   4.2523324806907e-5,    -2.0278578112534e-5,
    -1.624290004647e-6,    1.303655835580e-6,     1.5626441722e-8,       -8.5238095915e-8,
    6.529054439e-9,        5.059343495e-9,        -9.91364156e-10,       -2.27365122e-10,
    9.6467911e-11,         2.394038e-12,          -6.886027e-12,         8.94487e-13,
    3.13092e-13,           -1.12708e-13,          3.81e-16,              7.106e-15,
    -1.523e-15,            -9.4e-17,              1.21e-16,              -2.8e-17};

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055160;
constexpr double kTwoOverSqrtPi = 1.1283791670955126;

double std_pdf(double x) { return std::exp(-0.5 * x * x) / (kSqrt2 * kSqrtPi); }
double std_cdf(double x) { return rating_erfc(-x / kSqrt2) / 2.0; }

}  // namespace

double rating_normal_pdf(double x, double mean, double sigma) {
    const double d = x - mean;
    return std::exp(-d * d / (2.0 * sigma * sigma)) / (sigma * kSqrt2 * kSqrtPi);
}

// Evaluates the series by Clenshaw's recurrence from the highest coefficient down; the first one
// is halved and added in the exponent. It works on |x| and mirrors negative input through erfc(-x)
// = 2 - erfc(x).
double rating_erfc(double x) {
    const double z = std::fabs(x);
    const double t = 2.0 / (2.0 + z);
    const double y = 4.0 * t - 2.0;
    double d = 0.0, dd = 0.0;
    for (int j = 27; j > 0; --j) {
        const double tmp = d;
        d = y * d - dd + kErfcCoefficients[j];
        dd = tmp;
    }
    const double r = t * std::exp(-z * z + 0.5 * (kErfcCoefficients[0] + y * d) - dd);
    return x >= 0.0 ? r : 2.0 - r;
}

double rating_normal_cdf(double x, double mean, double sigma) {
    return rating_erfc(-(x - mean) / (sigma * kSqrt2)) / 2.0;
}

double rating_inverse_erfc(double p) {
    // Outside (0, 2) there is no inverse (and the logarithm below would be of 0 or less).
    if (!(p > 0.0)) return kRatingInverseErfcLimit;
    if (!(p < 2.0)) return -kRatingInverseErfcLimit;
    const double pp = p < 1.0 ? p : 2.0 - p;
    const double t = std::sqrt(-2.0 * std::log(pp / 2.0));
    // A rational first guess, which the two Halley steps below sharpen: p = 0.9 starts near 0.0880
    // and ends near 0.0889. Arguments above 1 were folded to 2 - p and get their sign back at the
    // end.
    double x = -0.70711 * ((2.30753 + t * 0.27061) / (1.0 + t * (0.99229 + t * 0.04481)) - t);
    for (int j = 0; j < 2; ++j) {
        const double err = rating_erfc(x) - pp;
        x += err / (kTwoOverSqrtPi * std::exp(-x * x) - x * err);
    }
    return p < 1.0 ? x : -x;
}

// p = 0.5 gives the mean; p of 0 or less gives about mean - 141 sigma, p of 1 or more mean + 141
// sigma.
double rating_inverse_normal_cdf(double p, double mean, double sigma) {
    return mean - sigma * kSqrt2 * rating_inverse_erfc(2.0 * p);
}

// About 29.6 rating points (333.3 * 0.0889). It is computed during static initialisation, so
// initialisers in other source files must not depend on it.
const double g_rating_draw_margin = kDrawMarginScale * rating_inverse_erfc(kDrawProbabilityArgument);

double rating_v_win(double delta, double c, double* w) {
    const double t = delta / c;
    const double e = g_rating_draw_margin / c;
    const double d = t - e;
    const double denom = std_cdf(d);
    double v, ww;
    if (denom >= kRatingTinyDenominator) {
        v = std_pdf(d) / denom;
        ww = v * (v + d);
    } else {
        // Far in the lower tail the quotient would divide two vanishing numbers, so v takes its
        // limit -d; w is 1 for an upset (t below 0) and 0 otherwise.
        v = -d;
        ww = t >= 0.0 ? 0.0 : 1.0;
    }
    if (w) *w = ww;
    return v;
}

double rating_v_draw(double delta, double c, double* w) {
    const double t = delta / c;
    const double e = g_rating_draw_margin / c;
    const double a = std::fabs(t);
    // The chance that the performance difference falls within the draw margin. It is the same for
    // t and -t, so the work uses |t| and v gets its sign afterwards: on a draw the stronger side
    // loses mean and the weaker one gains.
    const double denom = std_cdf(e - a) - std_cdf(-e - a);
    double v;
    if (denom >= kRatingTinyDenominator) {
        v = (std_pdf(-e - a) - std_pdf(e - a)) / denom;
        if (t < 0.0) v = -v;
    } else {
        v = t >= 0.0 ? e - t : -t - e;
    }
    if (w) {
        if (denom >= kRatingTinyDenominator) {
            // Passing null for w keeps this call from recursing again.
            const double va = rating_v_draw(std::fabs(delta), c, nullptr);
            *w = va * va + ((e - a) * std_pdf(e - a) - (-e - a) * std_pdf(-e - a)) / denom;
        } else {
            *w = 1.0;
        }
    }
    return v;
}

RatingTeamMap::Entry& RatingTeamMap::find_or_insert(int32_t key) {
    for (Entry& e : entries)
        if (e.key == key) return e;
    // Appending may move the entries, so a reference returned earlier is good only until the next
    // insertion.
    entries.push_back(Entry{key, Rating{}});
    return entries.back();
}

const RatingTeamMap::Entry* RatingTeamMap::find(int32_t key) const {
    for (const Entry& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

void rating_update_team(RatingTeamMap& result, const RatingTeamMap& team, const RatingTeamMap& opponents,
                        int32_t outcome) {
    double mu_t = 0, var_t = 0, mu_o = 0, var_o = 0;
    for (const auto& e : team.entries) mu_t += e.rating.mean, var_t += e.rating.sigma * e.rating.sigma;
    for (const auto& e : opponents.entries) mu_o += e.rating.mean, var_o += e.rating.sigma * e.rating.sigma;
    const double n = static_cast<double>(team.entries.size() + opponents.entries.size());
    // Variance of the performance difference: both sides' variances plus beta squared for each
    // player. Two new players give 222222 + 55556 = 277778, so c is about 527.
    const double c2 = var_t + var_o + n * kRatingBetaSquared;
    const double c = std::sqrt(c2);
    // Winner minus loser in a decisive match; for a loss, k = -1 then turns the correction into a
    // drop in mean.
    const double delta = outcome == -1 ? mu_o - mu_t : mu_t - mu_o;
    double v, w, k;
    if (outcome != 0) {
        v = rating_v_win(delta, c, &w);
        k = outcome;
    } else {
        v = rating_v_draw(delta, c, &w);
        k = 1.0;
    }
    for (const auto& e : team.entries) {
        // When one new player beats another, v is about 0.834 and w 0.649: the winner goes to
        // about 1176, the loser to 824, and both sigmas fall from 333 to about 287.
        const double s2 = e.rating.sigma * e.rating.sigma + kRatingTauSquared;
        // A factor of zero or below would make sigma zero or NaN; it keeps a small share instead.
        double shrink = 1.0 - w * s2 / c2;
        // The negated test also catches a NaN factor.
        if (!(shrink > kRatingSigmaFloorShare)) shrink = kRatingSigmaFloorShare;
        RatingTeamMap::Entry& out = result.find_or_insert(e.key);
        out.rating.mean = e.rating.mean + k * v * s2 / c;
        out.rating.sigma = std::sqrt(s2 * shrink);
    }
}

double rating_match_quality(const RatingTeamMap& a, const RatingTeamMap& b, int32_t* quality_class) {
    const double n = static_cast<double>(a.entries.size() + b.entries.size());
    const double m = n * kRatingBetaSquared;
    double s = m, mu_a = 0, mu_b = 0;
    for (const auto& e : a.entries) mu_a += e.rating.mean, s += e.rating.sigma * e.rating.sigma;
    for (const auto& e : b.entries) mu_b += e.rating.mean, s += e.rating.sigma * e.rating.sigma;
    const double d = mu_a - mu_b;
    // Two equal new players score only sqrt(55556 / 277778) = 0.447, class 1, as their sigmas are
    // still wide. Two empty sides make 0 / 0, and the NaN falls into class 0.
    const double q = std::exp(-d * d / (2.0 * s)) * std::sqrt(m / s);
    if (quality_class) *quality_class = q >= kQualityThresholdHigh ? 2 : q >= kQualityThresholdLow ? 1 : 0;
    return q;
}

double rating_quality_of_teams(const TeamRating& a, const TeamRating& b, int32_t* quality_class) {
    RatingTeamMap ma, mb;
    int32_t key = 1;
    for (int32_t i = 0; i < a.count && i < 2; ++i) ma.find_or_insert(key++).rating = a.slots[i];
    for (int32_t i = 0; i < b.count && i < 2; ++i) mb.find_or_insert(key++).rating = b.slots[i];
    return rating_match_quality(ma, mb, quality_class);
}

int32_t rate_match_result(RatingProfileOwner& owner, const RatedPlayer* players, int32_t count, int32_t result) {
    RatingTeamMap sides[2];
    sides[0].rank = result == 2 ? 2 : 1;
    sides[1].rank = result == 1 ? 2 : 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t side = players[i].side;
        // The key is the player's index, which leads back to his profile below.
        if (side == 1 || side == 2) sides[side - 1].find_or_insert(i).rating = players[i].rating;
    }
    const int32_t outcome = sides[0].rank == sides[1].rank ? 0 : sides[0].rank < sides[1].rank ? 1 : -1;
    RatingTeamMap updated;
    rating_update_team(updated, sides[0], sides[1], outcome);
    rating_update_team(updated, sides[1], sides[0], -outcome);
    int32_t written = 0;
    for (const RatingTeamMap::Entry& e : updated.entries) {
        const RatedPlayer& p = players[e.key];
        if (!p.has_profile) continue;
        for (int32_t u = 0; u < owner.local_user_count(); ++u) {
            // The first valid local user with this id takes the rating; he counts as written only
            // when both fields were accepted.
            if (!owner.user_is_valid(u) || owner.user_id(u) != p.profile_id) continue;
            if (owner.set_profile_field(u, kRatingMeanField, &e.rating.mean, 8) &&
                owner.set_profile_field(u, kRatingSigmaField, &e.rating.sigma, 8))
                ++written;
            break;
        }
    }
    return written;
}
