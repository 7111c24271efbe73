// The batting intent: the target scoring rate of the side at the crease, in runs per over, with
// the over budget that picks its rule set and the chase rate it is built from.
#include <algorithm>
#include <cmath>

#include "game/ai/match_ai/match_ai.h"
#include "game/ai/match_ai/match_ai_constants.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"
#include "geometry/random.h"

using namespace match_ai_constants;

namespace {

// The figures of the innings in play that every rule reads.
struct Common {
    const MatchRules* rules;
    const InningsStats* block;  // null outside innings 0 to 3
    // avail is the allowance less the lost overs, and left is avail less the overs done. wk stays
    // at 10 or below so that it can index a wicket table row. Without a block, wk and done are 0
    // and no lost overs are taken off.
    int32_t bpo, ips, inn, wk, done, allowance, avail, left, seed;
};

// Adds as unsigned because signed overflow is undefined in C++; the seed may then wrap freely.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

Common common_inputs(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                     const InningsState& innings) {
    Common c{};
    c.rules = &state.config.rules;
    c.bpo = c.rules->balls_per_over;
    c.ips = c.rules->innings_per_side;
    c.inn = innings.innings_index;
    // The bounds test comes before the array is indexed; later code tests the block pointer
    // instead of the index.
    c.block = (c.inn >= 0 && c.inn < 4) ? &stats.innings[c.inn] : nullptr;
    // Wickets beyond the tables count as all out.
    c.wk = c.block ? std::min<int32_t>(c.block->wickets_fallen, 10) : 0;
    c.done = c.block ? c.block->overs_bowled : 0;
    c.allowance = stats.innings_over_allowance(state, c.inn);
    c.avail = c.allowance - (c.block ? c.block->lost_overs_b + c.block->lost_overs_a : 0);
    c.left = c.avail - c.done;
    // The seed is built from match state alone, so asking twice about the same ball gives the same
    // answer. With 12 overs of 6, 2 extras, a random seed of 1000, 3 deliveries and innings 1 it
    // is 72 - 2 + 1000 + 3 + 1 = 1074.
    int32_t s = wrap_mul(innings.over_count, c.bpo);
    s = wrap_add(s, -innings.over_extras_b);
    s = wrap_add(s, -innings.over_extras_a);
    s = wrap_add(s, progress.random_seed);
    s = wrap_add(s, innings.over_deliveries);
    c.seed = wrap_add(s, c.inn);
    return c;
}

int32_t fielding_side(const MatchProgress& progress) { return progress.batting_side == 1 ? 2 : 1; }

// Positive while the batting side is behind. Callers that cast it to unsigned turn a negative lead
// into a very large number.
int32_t lead_of(const MatchStats& stats, const MatchProgress& progress, int32_t inn) {
    return stats.side_total(fielding_side(progress), inn) - stats.side_total(progress.batting_side, inn);
}

// Tables are numbered from 1 here and stored from 0; wk must be 0 to 10, which common_inputs sees
// to at the upper end.
float wicket_table(int32_t k, int32_t wk) { return match_ai_tables().wicket[k - 1][wk]; }

// The over records at over_count - 1, - 3, ... (count of them, those below 0 skipped).
struct OverSums {
    int32_t runs = 0, wickets = 0, maidens = 0;
};
// Looks at every second over going back. With over_count 12 and count 7 it asks for overs 11, 9,
// 7, 5, 3, 1 and -1, and the last one adds nothing.
OverSums inspect_overs(const InningsStats& block, int32_t over_count, int32_t count) {
    OverSums s;
    for (int32_t j = 0; j < count; ++j) {
        const OverRecord* r = block.over_record(over_count - 1 - 2 * j);
        if (!r) continue;
        s.runs += r->over_runs;
        s.wickets += r->over_wickets;
        if (r->over_runs == 0) ++s.maidens;
    }
    return s;
}

// Stays at kLateDefault unless the fourth innings has fewer than 50 overs left. Then a lead above
// 180 picks a wicket table, and a smaller one tries the chase estimate.
float multi_innings_late(const Common& c, const MatchState& state, const uint8_t* mode, const MatchStats& stats,
                         const MatchProgress& progress, const InningsState& innings, bool flag) {
    float t = kLateDefault;
    if (c.inn == 3 && c.left < 50) {
        if (static_cast<uint32_t>(lead_of(stats, progress, 3)) > 180u) {
            t = c.wk < 5 ? wicket_table(2, c.wk) : wicket_table(1, c.wk);
        } else {
            // The estimate counts only if it is within table 7's value for the wickets down; a
            // steeper chase falls back to the default rate. The max keeps a low estimate from
            // going under that default.
            const float e = MatchAi::chase_estimate(state, mode, stats, progress, innings);
            if (e <= wicket_table(7, c.wk)) t = std::max(e, kLateDefault);
        }
    }
    if (flag) t += lcg31_unit_of(lcg31_step(c.seed)) * kFlagNoise;
    return t;
}

// Tested from high to low, so 300 gives 5 and 150 gives 2.
int32_t lead_term(uint32_t lead) {
    if (lead > 400u) return 7;
    if (lead > 270u) return 5;
    if (lead > 100u) return 2;
    if (lead == 100u) return 5;
    return 1;
}

// Adds up a score from the innings situation, turns it into one of six wicket tables and then adds
// noise. The caller sends only innings 0 and 1 here.
float multi_innings_first(const Common& c, const MatchStats& stats, const MatchProgress& progress,
                          const InningsState& innings, float d, bool flag) {
    const int32_t r1 = lcg31_step(c.seed);
    const int32_t r2 = lcg31_step(r1);
    const int32_t m5 = r1 % 5;
    const bool many_down = static_cast<double>(c.wk) > static_cast<double>(c.done) * kWicketsPerOver;
    int32_t total = many_down ? 14 - c.wk : 14;
    // The bar rises by 32 overs for each wicket: with 2 down, more than 65 overs must be done.
    // Innings 0 repeats this test and the one for the first ten overs with further amounts.
    if (c.done > 32 * c.wk + 1) total += 1;
    if (c.done < 10) total -= 3;
    if (c.inn == 1) {
        total += lead_term(static_cast<uint32_t>(lead_of(stats, progress, 1)));
        if (c.left < 100) total += 5;
    } else {
        // In innings 0 the wickets count twice: with 3 down and many_down set, 14 becomes 11 and
        // then 8.
        if (many_down) total -= c.wk;
        if (c.done > 32 * c.wk + 1) total += 3;
        if (c.done < 10) total -= 3;
        if (c.done > 8 && c.block) {
            const OverSums s = inspect_overs(*c.block, innings.over_count, 7);
            total -= s.maidens;
            if (s.wickets >= 1) total -= 5 * s.wickets;
            if (!(static_cast<double>(s.runs / 8) >= kSlowOversRuns)) total += 2;
        }
        if (c.left < 120) total += 5;
        if ((c.done >= 21 && c.done <= 79) || c.done > 100) total += 2;
    }
    // The cast drops the fraction before the integer division, so 47.9 / 15 takes off 3. In the
    // next rule a negative d lowers the total too: -25 adds -2.
    if (d > kDiffHigh) total -= static_cast<int32_t>(d) / 15;
    if (!(d >= kDiffLow)) total += static_cast<int32_t>(d) / 10;
    if (flag) total -= 3;
    // Take innings 0, no wicket down, 5 overs done, at least 120 left, and no d or flag term. The
    // total goes 14, 15, 12, 15, 12. With r1 % 5 = 0 the score is 11 and picks table 3; with 4 it
    // is 15 and picks table 4.
    const int32_t score = total + m5 - 1;
    const int32_t table = score >= 50 ? 6 : score >= 25 ? 5 : score >= 15 ? 4 : score >= 9 ? 3 : score >= 3 ? 2 : 1;
    float t = wicket_table(table, c.wk);
    // Remembers the last random value used, so the flag's draw below comes from the step after it
    // and repeats no earlier one.
    int32_t current = r1;
    if (c.wk > 7) {
        t += lcg31_unit_of(r2) * kNoiseA - kShiftA;
        current = r2;
    }
    if (flag) t += 2.0f * lcg31_unit_of(lcg31_step(current)) - kShiftB;
    return t;
}

float limited_overs(const Common& c, const MatchState& state, const uint8_t* mode, const MatchStats& stats,
                    const MatchProgress& progress, const InningsState& innings, bool flag) {
    const float share = static_cast<float>(c.left) / static_cast<float>(c.avail);
    // n is at least 2, so the sample below covers at least one over. Until more than n overs are
    // done the sums stay 0, which reads as no wickets and no maidens.
    const int32_t n = std::max(2, static_cast<int32_t>(c.avail * kRecentOverShare));
    OverSums s;
    if (c.done > n && c.block) s = inspect_overs(*c.block, innings.over_count, n - 1);
    const int32_t r1 = lcg31_step(c.seed);
    const int32_t r2 = lcg31_step(r1);
    const int32_t r3 = lcg31_step(r2);
    // Kept as a lambda because the estimate is needed on some paths only, and each call gathers
    // its inputs afresh.
    auto chase = [&] { return MatchAi::chase_estimate(state, mode, stats, progress, innings); };

    // Builds an offset and adds it to the chase estimate at the end. A wicket or a maiden in the
    // sampled overs makes its part of the offset scale with the estimate; otherwise fixed noise is
    // used.
    auto run_share_rule = [&] {
        const float e = chase();
        float t = s.wickets >= 1 ? lcg31_unit_of(r1) * e * kRunFactor : lcg31_unit_of(r1) * kNoiseH - kShiftE;
        if (s.maidens >= 1)
            t += lcg31_unit_of(r2) * e * kDotFactor;
        else
            t = lcg31_unit_of(r2) * kUnitFactor + t - kShareMid;
        // Compares the runs sampled with n overs at the estimated rate. If both are 0 the share is
        // not a number, and the negated test below sends it the same way as a low share.
        const float run_share = static_cast<float>(s.runs) / (static_cast<float>(n) * e);
        int32_t current = r2;
        if (!(static_cast<double>(run_share) >= kRunShareLimit)) {
            t = lcg31_unit_of(r3) * kNoiseD + t - kShiftB;
            current = r3;
        }
        t += e;
        if (flag) t = 2.0f * lcg31_unit_of(lcg31_step(current)) + t - kShiftB;
        return t;
    };

    if (c.inn < 0) return run_share_rule();
    if (c.inn == 0) {
        // An innings of 34 overs or more keeps the run-share rule down to kShareLow; a shorter one
        // must also have kShareMid of its overs left.
        if (share >= kShareLow && (c.avail >= 34 || share >= kShareMid)) return run_share_rule();
        const float x = lcg31_unit_of(r1);
        float t;
        if (c.left == 1 && c.wk < 5)
            t = x * kNoiseB - kShiftC + wicket_table(10, c.wk);
        else if (c.wk < 2)
            t = x * kNoiseC - kShiftD + wicket_table(6, c.wk);
        else if (c.wk < 4)
            t = x * kNoiseD - kShiftA + wicket_table(9, c.wk);
        else
            t = chase() + (x * kNoiseE - kNoiseD);
        if (flag) t += lcg31_unit_of(r2) * kFlagNoise;
        return t;
    }
    // Runs behind per over left: 60 behind with 10 overs left is 6.
    const float rate =
        static_cast<float>(static_cast<uint32_t>(lead_of(stats, progress, c.inn))) / static_cast<float>(c.left);
    if (c.inn >= 2) {
        float t = c.inn == 2 ? wicket_table(8, c.wk) : rate + kUnitFactor;
        if (flag) t += lcg31_unit_of(r1) * kFlagNoise;
        return t;
    }
    const float e = chase();
    float t;
    // The flag's noise takes r2 unless the branch chosen has not used r1, as in the first one,
    // which switches to r1.
    float noise = lcg31_unit_of(r2);
    if ((c.left < 5 && c.wk < 4) || (c.left < 2 && c.wk < 7)) {
        t = std::max(std::max(e, wicket_table(11, c.wk)), rate + kShiftD);
        noise = lcg31_unit_of(r1);
    } else if ((c.avail < 34 && share > kShareShort) || share > kShareMid) {
        t = e + (lcg31_unit_of(r1) * kNoiseF - kShareMid);
    } else {
        const float x = lcg31_unit_of(r1);
        // The noisy required rate may lift the target, but the table value and the estimate hold
        // it up from below. From six wickets down, the required rate and the tables drop out and
        // only the estimate with noise remains.
        if (c.wk < 4)
            t = std::max(rate + x * kShiftB - kShiftE, std::max(wicket_table(10, c.wk), e));
        else if (c.wk <= 5)
            t = std::max(rate + x * kNoiseG - kShiftF, std::max(wicket_table(5, c.wk), e));
        else
            t = x * kNoiseA - kLengthRatioScale + e;
    }
    if (flag) t += noise * kFlagNoise;
    return t;
}

}  // namespace

// Five days of 90 overs with two innings a side and no limits: total 450, b0 450, b1 0, b2 450, b3
// 1. The sum of 901 is capped at 450 and halved to 225.
int32_t MatchAi::side_over_budget(const MatchRules& rules) {
    const int32_t total = static_cast<int32_t>(rules.days) * rules.overs_per_day;
    const int32_t slots = 2 * static_cast<int32_t>(rules.innings_per_side);
    const int32_t limit1 = rules.over_limits[0].overs_second;
    const int32_t limit2 = rules.over_limits[1].overs_first;
    const int32_t limit3 = rules.over_limits[1].overs_second;
    // A limit of 0 means none is set, so the innings gets the total or what an earlier one leaves
    // of it.
    const int32_t b0 = slots > 1 ? (limit1 ? limit1 : total) : 1;
    const int32_t b1 = slots > 2 ? (limit2 ? limit2 : total - b0) : 1;
    int32_t sum = b0 + b1;
    if (rules.innings_per_side > 1) {
        const int32_t b2 = slots > 3 ? (limit3 ? limit3 : total - b1) : 1;
        const int32_t b3 = slots > 4 ? total - b2 : 1;
        sum += b2 + b3;
    }
    return std::min(sum, total) / 2;
}

float MatchAi::chase_estimate(const MatchState& state, const uint8_t* mode, const MatchStats& stats,
                              const MatchProgress& progress, const InningsState& innings) {
    const Common c = common_inputs(state, stats, progress, innings);
    float base = 0.0f;
    if (c.inn >= 0 && c.block) {
        // The chase table has 25 rows of ten columns: overs left, capped at 24, by wickets in
        // hand. With 12 overs and 7 wickets left the index is 12 * 10 + 7 - 1 = 126.
        const int32_t ol = std::clamp(c.left, 0, 24);
        const uint8_t wl = static_cast<uint8_t>(c.rules->wickets - c.block->wickets_fallen);
        const int32_t column = wl == 0 ? 1 : std::min<int32_t>(wl, 10);
        base = match_ai_tables().chase[ol * 10 + column - 1];
    }
    // The required rate matters only in the last scheduled innings: index 3 with several innings a
    // side, index 1 with one.
    const bool applies = c.ips > 1 ? c.inn == 3 : c.inn == 1;
    float extra = 0.0f;
    if (applies && progress.chase_term_off == 0) {
        // One run more than level is needed to win: 40 behind with 8 overs left gives 41 / 8 =
        // 5.125. With no overs left the whole need stands in, which avoids a division by zero.
        const float need = static_cast<float>(static_cast<uint32_t>(lead_of(stats, progress, c.inn) + 1));
        const int32_t over_left = c.left;
        extra = over_left > 0 ? need / static_cast<float>(over_left) : need;
    }
    if (*mode == 0 && applies) return (base + extra) * kLengthRatioScale;
    return std::max(extra, base);
}

// Gathers the innings figures, picks one of three rule sets, scales the result by the balls in an
// over and applies the floor.
float MatchAi::batting_intent(const MatchState& state, const uint8_t* mode, const MatchState& measure_state,
                              const MatchStats& stats, const MatchProgress& progress, const InningsState& innings) {
    const Common c = common_inputs(state, stats, progress, innings);
    // No innings block: no intent beyond the floor.
    if (!c.block) return kUnitFactor;
    const int32_t budget = side_over_budget(*c.rules);
    uint8_t measure_flag = 0;
    const float a = measure_state.measure_first(&measure_flag);
    const float b = measure_state.measure_second();
    const float d = a * kRatingScale - b * kRatingScale;
    // Both measures must be low; one alone does not set the flag.
    const bool flag = a < kMeasureLow && b < kMeasureLow;

    float t;
    // The budget matters only with two or more innings a side; under 100 overs such a match uses
    // the limited-overs rules as well.
    if (c.ips >= 2 && budget >= 100) {
        t = c.inn >= 2 ? multi_innings_late(c, state, mode, stats, progress, innings, flag)
                       : multi_innings_first(c, stats, progress, innings, d, flag);
    } else {
        t = limited_overs(c, state, mode, stats, progress, innings, flag);
    }
    t *= static_cast<float>(c.bpo) * kBallScale + kLengthRatioScale;
    // The comparison also sends a value that is not a number to the floor.
    return t > kUnitFactor ? t : kUnitFactor;
}
