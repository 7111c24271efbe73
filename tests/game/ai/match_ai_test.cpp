// The match AI's batting intent, its estimates, the delivery-log sums and the declaration rule,
// on small hand-built matches with fixture tables where the values of a table matter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "game/ai/match_ai/match_ai.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"
#include "geometry/random.h"

namespace {

// Builds small matches in memory and checks the native MatchAi and DeliveryLog functions against
// values worked out by hand. Match owns the zeroed and constructed state, and its helpers fill
// innings totals and the delivery log before a call. FixtureTables swaps in recognisable table
// values for as long as it lives, so a result tells which cell was read. The tables are installed
// globally, so a test has to restore them before its own copy goes out of scope. Expected random
// parts are recomputed here from the same seeds.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A match of the given shape: rules, statistics, progress and the innings in play, every part
// zeroed and constructed the way the match session builds them.
struct Match {
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    std::unique_ptr<MatchStats, FreeDeleter> stats;
    std::unique_ptr<MatchProgress, FreeDeleter> progress;
    InningsState innings{};

    Match(int ips, int days, int overs_per_day) {
        // The size is rounded up to a multiple of 16, as aligned_alloc requires; the deleter must
        // be std::free to match it.
        stats.reset(static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16)));
        std::memset(static_cast<void*>(stats.get()), 0, sizeof(MatchStats));
        stats->construct();
        progress.reset(static_cast<MatchProgress*>(std::aligned_alloc(16, (sizeof(MatchProgress) + 15) / 16 * 16)));
        std::memset(static_cast<void*>(progress.get()), 0, sizeof(MatchProgress));
        MatchProgress::construct(progress.get());
        MatchRules& r = state->config.rules;
        r.innings_per_side = static_cast<uint8_t>(ips);
        r.days = static_cast<uint8_t>(days);
        r.overs_per_day = static_cast<uint8_t>(overs_per_day);
        r.balls_per_over = 6;
        r.wickets = 10;
        // The format follows from the innings per side: two or more make a TwoInnings match, one
        // makes LimitedLong.
        r.format = static_cast<uint8_t>(ips >= 2 ? MatchFormat::TwoInnings : MatchFormat::LimitedLong);
        // No over limits by default; tests that depend on a limit set their own after
        // construction.
        for (OverLimitPair& p : r.over_limits) p = {0, 0};
        r.period_count = 0;
        progress->batting_side = 1;
    }
    // The body runs before the unique_ptr members free their memory, so clear and reset still work
    // on live objects.
    ~Match() {
        MatchProgress::clear(progress.get());
        stats->reset();
    }
    InningsStats& block(int i) { return stats->innings[i]; }
    // Sides are numbered from 1 while innings blocks are numbered from 0. Only the total, side and
    // overs change; wickets and player lines keep what the test put there.
    void set_total(int i, int side, int runs, int overs) {
        block(i).innings_side = static_cast<uint8_t>(side);
        block(i).parts[0] = static_cast<uint16_t>(runs);
        block(i).overs_bowled = static_cast<uint16_t>(overs);
    }
    void deliver(int32_t batter, int runs, int kind = 0, int cls = 0) {
        DeliveryRecord* d = progress->deliveries.push_back();
        // A fatal assertion leaves only this helper, and needs it to return void.
        ASSERT_NE(d, nullptr);
        *d = {};
        d->batter_id = batter;
        d->delivery_runs = static_cast<uint8_t>(runs);
        d->delivery_kind = static_cast<uint8_t>(kind);
        d->delivery_class = static_cast<uint8_t>(cls);
    }
    float intent() {
        // A copy of the mode goes in by pointer, so repeated calls start from the same setting.
        uint8_t mode = state->config.intent_mode;
        return MatchAi::batting_intent(*state, &mode, *state, *stats, *progress, innings);
    }
    float chase(uint8_t mode) { return MatchAi::chase_estimate(*state, &mode, *stats, *progress, innings); }
};

// Tables whose values name where they come from: wicket table k holds k everywhere.
struct FixtureTables {
    // Starts as a copy of the current tables, so whatever a test does not overwrite keeps its
    // usual values.
    MatchAiTables t = match_ai_tables();
    FixtureTables() {
        for (int k = 0; k < 11; ++k)
            for (int w = 0; w < 11; ++w) t.wicket[k][w] = static_cast<float>(k + 1);
        // The tables are read through this pointer, not copied: tests change t after construction
        // and the next call sees the new values.
        set_match_ai_tables(&t);
    }
    // Goes back to the default tables; otherwise later tests would read through a pointer to a
    // destroyed object.
    ~FixtureTables() { set_match_ai_tables(nullptr); }
};

// The sum of the limits plus 1 is capped at the overs of the whole match and then halved in
// integers. One day of 199 overs gives 199 + 0 + 199 + 1 = 399, capped at 199, halved to 99.
TEST(MatchAiBudget, HalfTheOversOneSideSees) {
    struct Case {
        int ips, days, per_day;
        uint16_t limits[4];
        int budget;
    } cases[] = {
        {2, 5, 90, {0, 0, 0, 0}, 225},   // 450 + 0 + 450 + 1, capped at 450
        {2, 2, 100, {0, 0, 0, 0}, 100},  // 200 + 0 + 200 + 1 capped at 200
        {2, 1, 199, {0, 0, 0, 0}, 99},
        {1, 1, 100, {50, 50, 0, 0}, 25},  // second value of the first pair, then 1
        {2, 5, 90, {0, 40, 30, 20}, 45},  // (40 + 30 + 20 + 1) / 2
    };
    for (const Case& c : cases) {
        Match m(c.ips, c.days, c.per_day);
        MatchRules& r = m.state->config.rules;
        r.over_limits[0] = {c.limits[0], c.limits[1]};
        r.over_limits[1] = {c.limits[2], c.limits[3]};
        EXPECT_EQ(MatchAi::side_over_budget(r), c.budget) << c.ips << " " << c.days << "x" << c.per_day;
    }
}

// The second innings of a two-innings match: the lead term decides the band of the wicket
// tables. Three base levels, set through the match measures, tell the five lead terms apart.
TEST(MatchAiIntent, LeadTermsOfTheSecondInnings) {
    FixtureTables tables;
    struct Case {
        // Runs by which side 1 is ahead of side 2, the side now batting. The pairs 99 and 100, 100
        // and 101, 270 and 271, 400 and 401 sit on either side of a change of term.
        int lead;
        float band[3];  // at base levels 7, 9 and 11
    } cases[] = {
        {99, {2, 3, 3}},   // 1
        {100, {3, 3, 4}},  // 5
        {101, {3, 3, 3}},  // 2
        {270, {3, 3, 3}},  // 2
        {271, {3, 3, 4}},  // 5
        {400, {3, 3, 4}},  // 5
        {401, {3, 4, 4}},  // 7
        {-5, {3, 4, 4}},   // a lead the other way counts as very large: 7
    };
    // With diff chosen below, the score is level + term. Scores of 8 read the table holding 2, 9
    // to 14 the one holding 3, and 16 to 18 the one holding 4. Term 1 thus gives 8, 10, 12 and
    // bands 2, 3, 3, while term 5 gives 12, 14, 16 and bands 3, 3, 4.
    const int levels[3] = {7, 9, 11};
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            Match m(2, 5, 90);
            m.progress->batting_side = 2;
            m.progress->random_seed = 12345;
            m.set_total(0, 1, 200 + c.lead, 100);
            m.set_total(1, 2, 200, 20);
            m.innings.innings_index = 1;
            m.innings.over_count = 20;
            // Must equal the seed the intent derives from the settings above: 120 balls + 12345 +
            // 1 = 12466. Changing the overs or the random seed means changing this too.
            const int32_t seed = 20 * 6 + 12345 + 1;
            const int32_t m5 = lcg31_step(seed) % 5;
            // score = 15 + term + diff + m5 - 1; diff comes from d < kDiffLow as int(d) / 10.
            const int diff = levels[k] - 14 - m5;
            m.state->measures[0] = 0.1f;                                           // 10 after scaling
            // The 5 keeps d midway between multiples of ten, away from float rounding. Integer
            // division then cuts toward zero: diff = -7 gives d = -75, and -75 / 10 is -7 again.
            // This works because diff stays negative here; diff = 1 would give 5 / 10 = 0.
            m.state->measures[1] = static_cast<float>(150 - 100 * diff) / 1000.0f;  // d = 10 diff - 5
            EXPECT_FLOAT_EQ(m.intent(), c.band[k]) << "lead " << c.lead << " level " << levels[k];
        }
    }
}

TEST(MatchAiIntent, RepeatsForTheSameBallAndNeverFallsBelowTheFloor) {
    Match m(1, 1, 50);
    m.state->config.rules.over_limits[0] = {50, 50};
    m.set_total(0, 1, 80, 12);
    m.block(0).wickets_fallen = 3;
    m.innings.over_count = 12;
    m.progress->random_seed = 99;
    const float first = m.intent();
    EXPECT_GE(first, kUnitFactor);
    EXPECT_EQ(m.intent(), first);
    m.innings.over_deliveries = 1;  // the next ball may differ, and still repeats
    const float next = m.intent();
    EXPECT_EQ(m.intent(), next);

    // Tables that are not numbers, an innings outside 0 to 3: the floor.
    MatchAiTables nan_tables = match_ai_tables();
    // Both wicket and chase tables become NaN, so no usable number can come from either and the
    // floor has to win.
    for (auto& row : nan_tables.wicket)
        for (float& v : row) v = std::numeric_limits<float>::quiet_NaN();
    for (float& v : nan_tables.chase) v = std::numeric_limits<float>::quiet_NaN();
    set_match_ai_tables(&nan_tables);
    EXPECT_EQ(m.intent(), kUnitFactor);
    // Restored before nan_tables goes out of scope, and so that the innings checks below get the
    // floor from the index and not from NaN.
    set_match_ai_tables(nullptr);
    m.innings.innings_index = 4;
    EXPECT_EQ(m.intent(), kUnitFactor);
    m.innings.innings_index = -1;
    EXPECT_EQ(m.intent(), kUnitFactor);
}

TEST(MatchAiIntent, WicketsBeyondTheTablesCountAsAllOut) {
    FixtureTables tables;
    // Column 10 gets values from 40 up while the other columns stay at 11 or less, so a result of
    // at least 40 proves the all-out column was read.
    for (int k = 0; k < 11; ++k) tables.t.wicket[k][10] = 40.0f + static_cast<float>(k);
    Match m(2, 5, 90);
    m.set_total(0, 1, 50, 30);
    m.innings.over_count = 30;
    m.block(0).wickets_fallen = 10;
    const float all_out = m.intent();
    EXPECT_GE(all_out, 40.0f);
    // A row has columns 0 to 10, so 200 must be limited to 10 and not used as an index.
    m.block(0).wickets_fallen = 200;
    EXPECT_EQ(m.intent(), all_out);
}

TEST(MatchAiChase, ChaseTermOnlyInTheLastInnings) {
    FixtureTables tables;
    for (float& v : tables.t.chase) v = 2.0f;
    struct Case {
        // The last innings has index 3 with two innings a side and index 1 with one.
        int ips, inn;
        bool applies;
    } cases[] = {{2, 3, true}, {2, 1, false}, {2, 2, false}, {1, 1, true}, {1, 0, false}};
    for (const Case& c : cases) {
        Match m(c.ips, 5, 90);
        MatchRules& r = m.state->config.rules;
        r.over_limits[0] = {50, 50};
        r.over_limits[1] = {50, 50};
        m.progress->batting_side = 2;
        // The innings in play has 40 of its 50 overs bowled, which leaves 10; the earlier ones are
        // complete.
        for (int i = 0; i <= c.inn; ++i) m.set_total(i, i % 2 ? 2 : 1, 0, i == c.inn ? 40 : 50);
        if (c.inn > 0) m.set_total(c.inn - 1, 1, 100, 50);  // the batting side needs 101 in the 10 overs left
        m.innings.innings_index = c.inn;
        if (c.applies) {
            // In mode 1 the needed rate of 101 / 10 = 10.1 comes back alone; mode 0 adds it to the
            // table's 2 and scales the sum.
            EXPECT_FLOAT_EQ(m.chase(1), 101.0f / 10.0f) << c.ips << "/" << c.inn;
            EXPECT_FLOAT_EQ(m.chase(0), (2.0f + 10.1f) * kLengthRatioScale) << c.ips << "/" << c.inn;
            // With the term switched off, the last innings falls back to the plain table value
            // like the others.
            m.progress->chase_term_off = 1;
            EXPECT_FLOAT_EQ(m.chase(1), 2.0f);
        } else {
            // Outside the last innings both modes return the table value, with no scaling.
            EXPECT_FLOAT_EQ(m.chase(0), 2.0f) << c.ips << "/" << c.inn;
            EXPECT_FLOAT_EQ(m.chase(1), 2.0f) << c.ips << "/" << c.inn;
        }
    }
}

TEST(MatchAiChase, TableRowsAndColumnsAtTheirEnds) {
    FixtureTables tables;
    // Each cell encodes its place as row * 100 + column, so 2409 reads as row 24, column 9. The
    // column is wickets left minus 1, held within 0 to 9.
    for (int o = 0; o < 25; ++o)
        for (int c = 0; c < 10; ++c) tables.t.chase[o * 10 + c] = static_cast<float>(o * 100 + c);
    Match m(1, 1, 50);
    m.state->config.rules.over_limits[0] = {50, 50};
    m.set_total(0, 1, 0, 10);  // 40 overs left: the last row
    m.block(0).wickets_fallen = 0;
    EXPECT_FLOAT_EQ(m.chase(1), 2409.0f);  // 10 wickets left: the last column
    m.block(0).wickets_fallen = 10;
    EXPECT_FLOAT_EQ(m.chase(1), 2400.0f);  // none left: the first column
    // Raises the wickets per innings so that more can be left than the table has columns: 20 - 5 =
    // 15.
    m.state->config.rules.wickets = 20;
    m.block(0).wickets_fallen = 5;
    EXPECT_FLOAT_EQ(m.chase(1), 2409.0f);  // 15 left: still the last column
    m.block(0).overs_bowled = 50;
    m.block(0).wickets_fallen = 17;
    // Row 0, and 20 - 17 = 3 wickets left gives column 2, hence 2.
    EXPECT_FLOAT_EQ(m.chase(1), 2.0f);  // no overs left, 3 wickets
}

TEST(DeliveryLogSums, FiltersWindowsAndThePlayerWalk) {
    Match m(1, 1, 50);
    m.deliver(7, 1, 0, 0);
    m.deliver(8, 2, 1, 1);
    m.deliver(7, 4, 2, 2);
    m.deliver(8, 6, 1, 0);
    struct Case {
        // Kind 5 and class 3 match every record. The sum runs over the newest n records: n = 2
        // takes 4 + 6 = 10, and an n above the log size takes the whole log.
        int n, kind, cls;
        float runs;
    } cases[] = {{4, 5, 3, 13}, {2, 5, 3, 10}, {100, 5, 3, 13}, {5000, 5, 3, 13},
                 {4, 1, 3, 8},  {4, 5, 0, 7},  {4, 1, 0, 6},    {0, 5, 3, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DeliveryLog::sum_recent(c.n, *m.progress, c.kind, c.cls), c.runs)
            << c.n << " " << c.kind << " " << c.cls;

    m.innings.over_count = 1;  // a window of six records: the whole log
    // Holds m by reference, so the changes to the innings further down affect later calls.
    auto player = [&](int id, int n) { return DeliveryLog::player_recent_runs(id, n, *m.state, *m.progress, m.innings); };
    // The walk goes back from the newest record, passes over the other batter and stops after n
    // records of this player: 4, then 4 + 1.
    EXPECT_FLOAT_EQ(player(7, 1), 4.0f);
    EXPECT_FLOAT_EQ(player(7, 2), 5.0f);
    EXPECT_FLOAT_EQ(player(7, 0), 0.0f);  // the newest record is another batter's
    EXPECT_FLOAT_EQ(player(8, 0), 8.0f);  // the newest is his: every record of his
    m.innings.over_count = 0;
    // The window is overs times 6 plus the balls of the current over: 0 * 6 + 2 = 2.
    m.innings.over_deliveries = 2;
    EXPECT_FLOAT_EQ(player(7, 5), 4.0f);  // two balls: only the two newest records
}

TEST(MatchAiPeriods, OversInsideARulePeriod) {
    Match m(1, 1, 50);
    MatchRules& r = m.state->config.rules;
    r.period_count = 2;
    r.periods[0].length = 5;
    r.periods[1].length = 3;
    m.innings.period_start[0] = 10;
    m.innings.period_start[1] = 0;  // never matches
    struct Case {
        // The over in play is over_count + 1. Start 10 and length 5 cover overs 10 to 14, so
        // counts 9 to 13 are inside while 8 and 14 are not.
        int inn, over_count;
        bool inside;
    } cases[] = {{0, 8, false}, {0, 9, true}, {0, 13, true}, {0, 14, false}, {2, 9, true}, {3, 9, false}, {0, 0, false}};
    for (const Case& c : cases) {
        m.innings.innings_index = c.inn;
        m.innings.over_count = c.over_count;
        EXPECT_EQ(MatchAi::in_rule_period(*m.state, m.innings), c.inside) << c.inn << " " << c.over_count;
    }
}

TEST(MatchAiEstimates, GuardsAndUndividedBaseRate) {
    Match m(1, 1, 50);
    m.state->config.rules.over_limits[0] = {50, 50};
    m.state->config.rules.format = static_cast<uint8_t>(MatchFormat::LimitedLong);
    // Starting at -1 shows up an output that was never written, as real results are not negative.
    float rate = -1, level = -1;
    // Equal balls total and balls done: the rate is left undivided.
    MatchAi::estimate_base(10.0f, 30.0f, 60, 60, *m.state, *m.stats, *m.progress, m.innings, false, &rate, &level);
    // Runs still to come are 30 - 10 = 20. With no balls left they stay 20, while 10 balls left in
    // the next call make it 20 / 10 = 2.
    EXPECT_FLOAT_EQ(rate, 20.0f * match_ai_tables().format_factor[1]);
    MatchAi::estimate_base(10.0f, 30.0f, 60, 50, *m.state, *m.stats, *m.progress, m.innings, false, &rate, &level);
    EXPECT_FLOAT_EQ(rate, 2.0f * match_ai_tables().format_factor[1]);

    // No striker, bowler or user entries: finite estimates within their bounds.
    m.progress->striker_id = 41;
    m.progress->bowler_id = 42;
    MatchAi::estimate_pair(*m.state, *m.stats, *m.progress, m.innings, &rate, &level);
    EXPECT_TRUE(std::isfinite(rate) && rate >= 0.0f);
    EXPECT_TRUE(level >= 0.0f && level <= kUnitFactor);

    // No balls per over, or an innings outside 0 to 3: 0 without dividing.
    struct Case {
        int bpo, inn;
    } cases[] = {{0, 0}, {6, 4}, {6, -1}};
    for (const Case& c : cases) {
        // Both values are set on each pass, so the innings cases run with 6 balls per over and
        // fail on the index alone.
        m.state->config.rules.balls_per_over = static_cast<uint8_t>(c.bpo);
        m.innings.innings_index = c.inn;
        rate = level = -1;
        MatchAi::estimate_adjusted(*m.state, *m.stats, *m.progress, m.innings, 2, &rate, &level);
        EXPECT_EQ(rate, 0.0f);
        EXPECT_EQ(level, 0.0f);
        rate = level = -1;
        MatchAi::estimate_pair(*m.state, *m.stats, *m.progress, m.innings, &rate, &level);
        EXPECT_EQ(rate, 0.0f);
        EXPECT_EQ(level, 0.0f);
    }
}

TEST(MatchAiEstimates, SkilledStrikerAgainstAWeakBowlerScoresFaster) {
    Match m(1, 1, 50);
    m.state->config.rules.over_limits[0] = {50, 50};
    m.set_total(0, 1, 60, 10);
    m.innings.over_count = 10;
    m.progress->striker_id = 1;
    m.progress->bowler_id = 2;
    // The striker joins the batting side's squad and the bowler the other one; squad index is side
    // minus 1.
    MatchSquadPlayer* striker = m.state->squads[0].add(1);
    MatchSquadPlayer* bowler = m.state->squads[1].add(2);
    std::memset(bowler->record.bowling_skills, 50, 9);
    float weak_rate, weak_level, strong_rate, strong_level;
    std::memset(striker->record.batting_skills, 20, 13);
    MatchAi::estimate_pair(*m.state, *m.stats, *m.progress, m.innings, &weak_rate, &weak_level);
    // Only the batting skills change between the two calls, so the faster rate must come from
    // them.
    std::memset(striker->record.batting_skills, 90, 13);
    MatchAi::estimate_pair(*m.state, *m.stats, *m.progress, m.innings, &strong_rate, &strong_level);
    EXPECT_GT(strong_rate, weak_rate);
}

// The declaration of the side that batted first, in its first innings.
TEST(MatchAiDeclare, FirstInningsThresholdAndMilestones) {
    Match m(2, 5, 90);
    m.progress->batting_side = 1;
    m.progress->random_seed = 777;
    m.progress->striker_id = 1;
    m.progress->non_striker_id = 2;
    m.innings.first_batting_side = 1;
    m.block(0).wickets_fallen = 4;
    // Recomputes the random threshold from wickets fallen plus the seed, 4 + 777. It lies between
    // 585 and 634, and changing either input above moves it.
    const int32_t v = lcg31_step(4 + 777) % 50 + 585;
    ASSERT_TRUE(v >= 585 && v <= 634);
    // The lambda writes through these two lines, which belong to the striker and the non-striker
    // set above.
    PlayerLine* a = m.block(0).line_for(1);
    PlayerLine* b = m.block(0).line_for(2);
    auto declares = [&](int total, int runs_a, int runs_b) {
        m.set_total(0, 1, total, 150);
        a->runs = static_cast<uint16_t>(runs_a);
        b->runs = static_cast<uint16_t>(runs_b);
        return MatchAi::should_declare(*m.state, *m.stats, *m.progress, m.innings);
    };
    EXPECT_FALSE(declares(v - 1, 30, 40));
    EXPECT_TRUE(declares(v, 30, 40));
    // 700 is above the highest possible threshold, so from here on only the batters' scores can
    // hold the declaration back.
    EXPECT_TRUE(declares(700, 79, 100));
    // A batter on 80 to 99 or 180 to 199 delays the declaration, whichever end he is at; 79, 100,
    // 179 and 200 lie just outside those ranges.
    for (int milestone : {80, 99, 180, 199}) {
        EXPECT_FALSE(declares(700, milestone, 10)) << milestone;
        EXPECT_FALSE(declares(700, 10, milestone)) << milestone;
    }
    EXPECT_TRUE(declares(700, 179, 200));
    // A counter of 3 declares even at a total of 10, far below the threshold.
    m.innings.declare_counter = 3;
    EXPECT_TRUE(declares(10, 0, 0));
}

TEST(MatchAiDeclare, LeadOfTheSideThatBattedSecond) {
    struct Case {
        // Lead of side 2 in its first innings; 270 is enough and 269 is not.
        int lead;
        bool user_captain;
        bool declares;
    } cases[] = {{270, false, true}, {269, false, false}, {270, true, false}};
    for (const Case& c : cases) {
        Match m(2, 5, 90);
        m.progress->batting_side = 2;
        m.innings.first_batting_side = 1;
        m.innings.innings_index = 1;
        m.set_total(0, 1, 100, 100);
        m.set_total(1, 2, 100 + c.lead, 100);
        // The user's player is made captain of the batting side. The same lead of 270 then no
        // longer leads to a declaration.
        if (c.user_captain) {
            m.state->squads[1].add(5);
            m.state->squads[1].captain_id = 5;
            m.state->side_blocks[1].team.add_player_record(5);  // side 2's team holds him
            m.state->config.user_player_id = 5;
        }
        EXPECT_EQ(MatchAi::should_declare(*m.state, *m.stats, *m.progress, m.innings), c.declares) << c.lead;
    }
}

}  // namespace
