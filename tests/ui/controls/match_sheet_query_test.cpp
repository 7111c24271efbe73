// The match-sheet query: the over counters computed per innings slot, the validity bit, the
// counters read in reverse storage order, the copy form, and the script function's results.
#include "ui/controls/match_sheet_query.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_config.h"
#include "game/state/scorecards/sheet_computation.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_match_config_class;
extern LuaBoundClass g_innings_state_class;
extern LuaBoundClass g_match_stats_class;

namespace {

class MatchSheetQueryTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Zeroed memory, so a counter the setup does not write reads as 0. The fixture owns it and
        // frees it in TearDown.
        stats = static_cast<MatchStats*>(std::calloc(1, sizeof(MatchStats)));
        LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats);
        lua_setglobal(L, "stats");
        run("config = MatchConfig(); batting = InningsState()");
        lua_getglobal(L, "config");
        // Both objects are made by script and kept alive by their globals, so these pointers stay
        // usable after the two values are popped from the stack.
        config = static_cast<MatchConfig*>(LuaBinding::to_native(L, &g_match_config_class.descriptor, -1, nullptr));
        lua_getglobal(L, "batting");
        batting = static_cast<InningsState*>(LuaBinding::to_native(L, &g_innings_state_class.descriptor, -1, nullptr));
        lua_pop(L, 2);
        config->rules.innings_per_side = 1;
        // One over limit for each side: slot 0 is allowed 50 and slot 1 is allowed 45.
        config->rules.over_limits[0] = {50, 45};
        stats->innings[0].overs_bowled = 20;
        // The two kinds of lost overs are added into one counter: 3 + 2 = 5.
        stats->innings[0].lost_overs_a = 3;
        stats->innings[0].lost_overs_b = 2;
        stats->innings[1].overs_bowled = 30;  // the innings under way counts its live overs instead
        // Makes slot 1 the innings under way, so its bowled overs come from over_count, 7, and not
        // from the 30 in the statistics.
        batting->innings_index = 1;
        batting->over_count = 7;
    }
    void TearDown() override {
        // The script side goes first because its global "stats" still refers to the memory freed
        // next.
        ScriptFixture::TearDown();
        std::free(stats);
    }
    MatchConfig* config = nullptr;
    InningsState* batting = nullptr;
    MatchStats* stats = nullptr;
};

TEST_F(MatchSheetQueryTest, ComputesOverCountersPerSlot) {
    auto* q = new MatchSheetQuery;
    // The five numbers and two flags play no part in the counters; the query stores them for its
    // user to read back.
    const MatchSheetQuery::Params params{{1, 2, 3, 4, 5}, {true, false}};
    q->compute(*config, *batting, *stats, 0, params);
    EXPECT_TRUE(q->valid && q->ready);
    EXPECT_EQ(q->third_count, 20);   // bowled (counter a)
    EXPECT_EQ(q->second_count, 5);   // lost (counter b)
    EXPECT_EQ(q->first_count, 50);   // allowed (counter c)
    EXPECT_EQ(q->param5, 5);
    EXPECT_TRUE(q->param_flag1 && !q->param_flag2);
    // The same query object is used again for each slot, so a compute has to replace the counters
    // left by the previous one.
    q->compute(*config, *batting, *stats, 1, params);
    EXPECT_EQ(q->third_count, 7);
    EXPECT_EQ(q->first_count, 45);
    q->compute(*config, *batting, *stats, 2, params);  // slot 2 lies past one innings a side
    EXPECT_EQ(q->first_count, 0);
    q->compute(*config, *batting, *stats, 7, params);  // outside the four parts: nothing read
    EXPECT_TRUE(q->valid);
    EXPECT_EQ(q->first_count, 0);

    // Here ready and valid part ways: ready tells that a compute has run, valid that the sheet had
    // counters to read. The counters must be 0 and not the values of an earlier slot.
    config->rules.innings_per_side = 0;  // no innings: an invalid sheet reads no counters
    q->compute(*config, *batting, *stats, 0, params);
    EXPECT_FALSE(q->valid);
    EXPECT_TRUE(q->ready);
    EXPECT_EQ(q->third_count, 0);
    q->reset();
    EXPECT_FALSE(q->ready);
    delete q;
}

TEST_F(MatchSheetQueryTest, CopiedSheetReadsInReverseStorageOrder) {
    auto* source = new MatchSheet;
    source->init();
    source->parts[2].counters[0] = 10;
    source->parts[2].counters[1] = 3;
    source->parts[2].counters[2] = 4;
    // What remains is counter 2 less the other two, 4 - 3 - 10 = -9. The result may go below 0 and
    // is not held there.
    EXPECT_EQ(match_sheet_remaining(source->parts[2]), -9);
    auto* q = new MatchSheetQuery;
    // Without the valid bit the counters are not taken over, although the source part has them
    // filled in.
    q->copy_from(*source, 2, {});
    EXPECT_FALSE(q->valid);  // the source was never computed
    EXPECT_EQ(q->first_count, 0);
    // Sets the bit by hand in place of a computation, after which the same copy succeeds. Counter
    // 2 becomes first_count, counter 1 second_count and counter 0 third_count.
    source->flags |= MatchSheet::kValid;
    q->copy_from(*source, 2, {});
    EXPECT_TRUE(q->valid);
    EXPECT_EQ(q->first_count, 4);
    EXPECT_EQ(q->second_count, 3);
    EXPECT_EQ(q->third_count, 10);
    delete q;
    delete source;
}

TEST_F(MatchSheetQueryTest, ScriptResultIsWhatIsLeftOfTheCurrentInnings) {
    // Moves the innings under way to slot 0, so the 20 bowled overs in the statistics give way to
    // the 7 live ones, while the 5 lost overs still count.
    batting->innings_index = 0;
    run("ok, left = MatchSheetTools.sheet_result(config, batting, stats)");
    EXPECT_TRUE(truth("ok == true and left == 38"));  // 50 - 5 - 7: the innings under way counts its live overs
    config->rules.innings_per_side = 0;
    // Counts the returned values: an invalid sheet gives a lone false, with no second value for
    // what is left.
    run("n = select('#', MatchSheetTools.sheet_result(config, batting, stats))");
    EXPECT_EQ(number("n"), 1);
    EXPECT_TRUE(truth("MatchSheetTools.sheet_result(config, batting, stats) == false"));
    // Each argument is checked against its own class, and the message names the class expected in
    // that position.
    EXPECT_NE(run_error("MatchSheetTools.sheet_result(batting, batting, stats)").find("MatchConfig"), std::string::npos);
    EXPECT_NE(run_error("MatchSheetTools.sheet_result(config, config, stats)").find("InningsState"), std::string::npos);
    EXPECT_NE(run_error("MatchSheetTools.sheet_result(config, batting, 3)").find("MatchStats"), std::string::npos);
}

}  // namespace
