// The segment plan over a rules record, the overs distribution over day parts, and the decorated
// rules name with its script functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/records/match_rules.h"
#include "platform/text/text_table.h"
#include "script/modules/segment_plan.h"
#include "tests/support/script_fixture.h"
#include "tests/support/text_table_file.h"

namespace {

MatchRules limited(uint16_t a, uint16_t b) {
    MatchRules r;
    r.innings_per_side = 1;
    r.over_limits[0] = {a, b};
    return r;
}

TEST(SegmentPlan, LayoutCases) {
    // Two fixed segments of 10 stored at over 0 in 20 overs: 1-10 and 11-20.
    MatchRules r = limited(10, 10);
    r.periods[0] = {{3}, {1}, {0}, {0}, 10};
    r.periods[1] = {{3}, {1}, {0}, {0}, 10};
    r.period_count = 2;
    EXPECT_TRUE(r.layout_periods());
    EXPECT_EQ(r.periods[0].first_over, 1);
    EXPECT_EQ(r.periods[0].last_over, 10);
    EXPECT_EQ(r.periods[1].first_over, 11);
    EXPECT_EQ(r.periods[1].last_over, 20);

    // A fixed segment past the total is cut there.
    r.periods[1] = {{3}, {1}, {16}, {30}, 15};
    r.periods[0] = {{3}, {1}, {1}, {15}, 15};
    EXPECT_FALSE(r.layout_periods());
    EXPECT_EQ(r.periods[1].last_over, 20);
    EXPECT_EQ(r.period_count, 2);

    // A floating segment keeps its start and ends before the next one.
    r.periods[0] = {{3}, {MatchRulesEntry::kFloating}, {1}, {12}, 12};
    r.periods[1] = {{3}, {1}, {9}, {20}, 12};
    EXPECT_FALSE(r.layout_periods());
    EXPECT_EQ(r.periods[0].first_over, 1);
    EXPECT_EQ(r.periods[1].first_over, 13) << "moved behind its predecessor";

    // Any innings round without a limit: every segment is lost.
    MatchRules open = limited(10, 0);
    open.period_count = 3;
    EXPECT_FALSE(open.layout_periods());
    EXPECT_EQ(open.period_count, 0);
}

TEST(SegmentPlan, DistributeOversOverDayParts) {
    MatchRules r;
    r.overs_per_day = 5;
    r.day_parts[0] = {3, 0};
    r.day_parts[1] = {4, 0};
    r.day_parts[2] = {2, 0};
    r.day_parts[3] = {0, 0};
    EXPECT_FALSE(r.check_day_parts());
    EXPECT_EQ(r.day_parts[0].overs, 3);
    EXPECT_EQ(r.day_parts[1].overs, 2);
    EXPECT_EQ(r.day_parts[2].overs, 0);

    r.overs_per_day = 10;
    r.day_parts[0] = {3, 0};
    r.day_parts[1] = {4, 0};
    r.day_parts[2] = {0, 0};
    EXPECT_TRUE(r.check_day_parts());
    EXPECT_EQ(r.day_parts[0].overs, 6);
}

class DecorateNameTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        TextTable::unload();
        const std::string file = text_table_file({{kRulesNameSuffixKey, "(custom)"}, {"KEY_T20", "Twenty"}});
        ASSERT_TRUE(TextTable::load_bytes(file.data(), static_cast<int64_t>(file.size()), false));
    }
    void TearDown() override {
        TextTable::unload();
        ScriptFixture::TearDown();
    }
};

TEST_F(DecorateNameTest, TranslatesOnceAndKeepsFortyBytes) {
    MatchRules r;
    r.set_name("KEY_T20");
    r.refresh_name = 1;
    r.keep_name = 1;
    decorate_rules_name(r);
    EXPECT_STREQ(r.name, "Twenty (custom)");
    EXPECT_EQ(r.refresh_name, 0);
    EXPECT_EQ(r.keep_name, 0);
    decorate_rules_name(r);  // not translated again, the suffix appended once more
    EXPECT_STREQ(r.name, "Twenty (custom) (custom)");

    // A full, unterminated 40-byte name is read as 40 bytes and the result kept within them.
    std::memset(r.name, 'a', sizeof r.name);
    r.short_name[0] = 'Z';  // the byte right after the name must not be read
    decorate_rules_name(r);
    EXPECT_EQ(std::strlen(r.name), 39u);
    EXPECT_EQ(std::string(r.name), std::string(39, 'a'));
}

TEST_F(DecorateNameTest, ScriptFunctions) {
    run("r = MatchRules() r.name = 'Club' MatchRulesScript.decorate_name(r)");
    EXPECT_EQ(text("r.name"), "Club (custom)");
    run("r.days = 2 r.overs_per_day = 50 r.innings_per_side = 1");
    run("r:set_limit_first(40, 0) r:set_limit_second(30, 0)");
    EXPECT_EQ(number("MatchRulesScript.free_overs(r)"), 30);
    EXPECT_NE(run_error("MatchRulesScript.free_overs(3)").find("MatchRules"), std::string::npos);
}

}  // namespace
