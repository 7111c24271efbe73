/*
 * Checks how a MatchRules record answers questions about a match, and how its setters keep the
 * parts of the record consistent. The cases start from a default-constructed record, write some
 * fields directly to reach a given state, then call a method and check its answer together with
 * the other fields it had to adjust. The overs of the day are the shared quantity: day parts,
 * innings limits and periods all draw on them, so one setter can cut or clear values that another
 * one wrote. Further cases cover comparing, copying and naming whole records.
 */
#include "game/records/match_rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/text_table.h"

namespace {

// Copies the seven bytes of a code entry so that a single comparison covers them all, with the key
// in byte 0. find_code returns null past the last code, so callers assert code_count before they
// come here.
std::vector<uint8_t> code_bytes(const MatchRules& r, int i) {
    const RulesCode* c = r.find_code(i);
    const auto* p = reinterpret_cast<const uint8_t*>(c);
    return std::vector<uint8_t>(p, p + 7);
}

TEST(MatchRules, NewRecordAnswers) {
    MatchRules r;
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.format_of(false), 3);
    EXPECT_EQ(r.overs_limit(0, 0), 100);
    EXPECT_EQ(r.overs_limit(2, 0), 1);
    EXPECT_EQ(r.scaled_setting_class(), 1);
    EXPECT_EQ(r.part_count(), 1);
    ASSERT_EQ(r.code_count(), 1);
    EXPECT_EQ(code_bytes(r, 0), (std::vector<uint8_t>{26, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(r.day_parts[0].overs, 100);
    EXPECT_EQ(r.day_parts[3].aux, 10);
    EXPECT_EQ(r.periods[2].value, 3);
    EXPECT_EQ(r.periods[2].kind, 1);
    EXPECT_EQ(r.word3, 720);
}

TEST(MatchRules, FormatFromLimits) {
    // Format 1 needs 50/50 and format 2 needs 20/20, each with one innings per side and ten
    // wickets. One over less (20/19) or one wicket less (50/50 with nine) gives 3, while two
    // innings per side give 0 even when the limits are 50/50.
    struct Case {
        uint16_t first, second;
        uint8_t innings, wickets;
        uint8_t expected;
    } cases[] = {
        {50, 50, 1, 10, 1}, {20, 20, 1, 10, 2}, {20, 19, 1, 10, 3}, {19, 19, 1, 10, 3},
        {50, 50, 2, 10, 0}, {50, 50, 1, 9, 3},
    };
    for (const Case& c : cases) {
        MatchRules r;
        // Both pairs get the same limits, so the row with two innings per side has all four
        // innings limited and still answers 0.
        r.over_limits[0] = {c.first, c.second};
        r.over_limits[1] = {c.first, c.second};
        r.innings_per_side = c.innings;
        r.wickets = c.wickets;
        EXPECT_EQ(r.format_of(true), c.expected) << c.first << "/" << c.second << " innings " << int(c.innings);
    }
    // The argument chooses the source: false returns the stored field, true ignores it and works
    // the format out from the limits. A new record has no limits, hence 3 despite the stored 1.
    MatchRules stored;
    stored.format = 1;
    EXPECT_EQ(stored.format_of(false), 1);
    EXPECT_EQ(stored.format_of(true), 3);
}

// Innings i reads over_limits[i / 2], its first value for even i and its second for odd i. A zero
// there means no limit, and the answer becomes the 100 overs of the day less the overs passed as
// second argument: innings 1 with 30 gives 70, innings 2 with 10 gives 90.
TEST(MatchRules, OversLimitFallsBackToOversLeft) {
    MatchRules r;
    r.over_limits[0] = {50, 0};
    EXPECT_EQ(r.overs_limit(0, 30), 50);
    EXPECT_EQ(r.overs_limit(1, 30), 70);
    // The fallback is not clamped at zero: 100 - 120 comes back as -20, so callers have to cope
    // with a negative limit.
    EXPECT_EQ(r.overs_limit(1, 120), -20);
    r.innings_per_side = 2;
    r.over_limits[1] = {0, 33};
    EXPECT_EQ(r.overs_limit(3, 0), 33);
    EXPECT_EQ(r.overs_limit(2, 10), 90);
}

TEST(MatchRules, ScaledSettingClass) {
    // With exactly one day the class depends on the overs, and the step lies between 59 (class 0)
    // and 60 (class 1). The rows with two days and with zero days give 2 whatever their overs are.
    struct Case {
        uint8_t days, overs, expected;
    } cases[] = {{1, 39, 0}, {1, 59, 0}, {1, 60, 1}, {1, 100, 1}, {2, 39, 2}, {0, 100, 2}};
    for (const Case& c : cases) {
        MatchRules r;
        r.days = c.days;
        r.overs_per_day = c.overs;
        EXPECT_EQ(r.scaled_setting_class(), c.expected) << int(c.days) << " x " << int(c.overs);
    }
}

TEST(MatchRules, SplitDay) {
    MatchRules r;
    // Clearing aux first means that the 20 expected for part 1 must have been written by
    // split_day.
    r.day_parts[1].aux = 0;
    r.split_day(3);
    // 100 overs in three parts are 33 each with 1 left over, which goes to the first part: 34, 33,
    // 33. Part 3 held an aux of 10 in the new record and ends at zero, so parts beyond the count
    // are cleared as well.
    const DayPart expected[4] = {{34, 10}, {33, 20}, {33, 10}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.day_parts[i].overs, expected[i].overs) << i;
        EXPECT_EQ(r.day_parts[i].aux, expected[i].aux) << i;
    }
    r.split_day(1);
    EXPECT_EQ(r.day_parts[0].overs, 100);
    EXPECT_EQ(r.part_count(), 1);
    // Splitting into no parts leaves the day as it is.
    r.split_day(0);
    EXPECT_EQ(r.day_parts[0].overs, 100);
    EXPECT_EQ(r.part_count(), 1);
}

TEST(MatchRules, SetPartOversKeepsTheDayTotal) {
    MatchRules r;
    r.day_parts[0].overs = 60;
    r.day_parts[1].overs = 40;
    // Lowering part 0 from 60 to 40 frees 20 overs, which the next part takes on: 40 + 20 = 60,
    // and the sum stays 100.
    r.set_part_overs(0, 40);
    EXPECT_EQ(r.day_parts[0].overs, 40);
    EXPECT_EQ(r.day_parts[1].overs, 60);
    // Setting the last used part has no lasting effect.
    r.set_part_overs(1, 10);
    EXPECT_EQ(r.day_parts[1].overs, 60);
    // Emptying the only part gives its overs back to part 0.
    MatchRules one;
    one.set_part_overs(0, 0);
    EXPECT_EQ(one.day_parts[0].overs, 100);
}

// Follows the code list through its whole range of one to four entries. add_code gives a new entry
// the lowest key not in use, so next to the initial 26 the first two additions get 0 and 1.
TEST(MatchRules, Codes) {
    MatchRules r;
    r.add_code();
    EXPECT_EQ(r.find_code(1)->key, 0);
    r.add_code();
    EXPECT_EQ(r.find_code(2)->key, 1);
    // A value besides the key, to show below that removal moves the whole entry and not just its
    // key.
    r.find_code(2)->attr3 = 7;
    // Three codes: removing the first moves the third to the front.
    r.remove_code(0);
    ASSERT_EQ(r.code_count(), 2);
    EXPECT_EQ(r.find_code(0)->key, 1);
    EXPECT_EQ(r.find_code(0)->attr3, 7);
    EXPECT_EQ(r.find_code(1)->key, 0);
    EXPECT_EQ(r.find_code(2), nullptr);
    r.find_code(0)->key = 26;
    r.find_code(1)->key = 1;
    r.add_code();  // keys 26 and 1 in use: 0
    r.find_code(2)->key = 0;
    r.add_code();  // keys 26, 1, 0: 2
    ASSERT_EQ(r.code_count(), 4);
    EXPECT_EQ(code_bytes(r, 3), (std::vector<uint8_t>{2, 0, 0, 0, 0, 1, 0}));
    // Four is the capacity: a fifth add_code leaves the list as it is.
    r.add_code();
    EXPECT_EQ(r.code_count(), 4);
    r.reset_codes();
    ASSERT_EQ(r.code_count(), 1);
    EXPECT_EQ(r.find_code(0)->key, 26);
}

TEST(MatchRules, SetLimitClampsToTheRoomLeft) {
    MatchRules r;
    r.over_limits[0] = {0, 40};
    // The second innings already holds 40 of the 100 overs, so the 80 asked for are cut to 60. The
    // call still returns true, so a true result does not mean that the value was stored unchanged.
    EXPECT_TRUE(r.set_limit_first(80, 0));
    EXPECT_EQ(r.over_limits[0].overs_first, 60);
    EXPECT_TRUE(r.set_limit_second(30, 0));
    EXPECT_EQ(r.over_limits[0].overs_second, 30);
    // A day shorter than the reserved overs clears the limits.
    EXPECT_FALSE(r.set_days(0));
    EXPECT_EQ(r.over_limits[0].overs_first, 0);
    EXPECT_EQ(r.over_limits[0].overs_second, 0);
}

TEST(MatchRules, SetOversPerDayCutsTheDayParts) {
    MatchRules r;
    r.day_parts[0].overs = 50;
    r.day_parts[1].overs = 30;
    r.day_parts[2].overs = 20;
    // The parts are filled from the front: 50 fits into 60, the next part keeps 10 of its 30, and
    // the last one gets nothing. The result is false for this cut and true for the later rise to
    // 90.
    EXPECT_FALSE(r.set_overs_per_day(60));
    EXPECT_EQ(r.day_parts[0].overs, 50);
    EXPECT_EQ(r.day_parts[1].overs, 10);
    EXPECT_EQ(r.day_parts[2].overs, 0);
    EXPECT_TRUE(r.set_overs_per_day(90));
    EXPECT_EQ(r.day_parts[0].overs, 80);  // the 30 overs left over go to the first part
    EXPECT_EQ(r.day_parts[1].overs, 10);
}

TEST(MatchRules, PeriodCountAndLayout) {
    MatchRules r;
    r.over_limits[0] = {50, 50};
    // Asking for no periods also clears the innings limits, so they have to be set again before
    // the layout steps below.
    EXPECT_FALSE(r.set_period_count(0));
    EXPECT_EQ(r.over_limits[0].overs_first, 0);
    EXPECT_EQ(r.over_limits[0].overs_second, 0);

    // Periods without limited innings are dropped.
    r.period_count = 2;
    EXPECT_FALSE(r.layout_periods());
    EXPECT_EQ(r.period_count, 0);

    // Two limited innings of 50 overs: a total of 100 overs; a floating period moved behind the
    // first one (a move alone is no fault), and a floating length cut to its room.
    r.over_limits[0] = {50, 50};
    // The first period covers overs 1 to 10. The floating one starts as 5 to 9 and overlaps it, so
    // it is moved to 11 and, with its length of 5, ends at 11 + 5 - 1 = 15.
    r.periods[0] = {{3}, {1}, {1}, {10}, 10};
    r.periods[1] = {{3}, {MatchRulesEntry::kFloating}, {5}, {9}, 5};
    EXPECT_TRUE(r.set_period_count(2));
    EXPECT_EQ(r.periods[1].first_over, 11);
    EXPECT_EQ(r.periods[1].last_over, 15);
    // Ten of the 100 overs belong to the first period, so a length of 200 is cut to 90 and the
    // period ends at over 100.
    EXPECT_TRUE(r.set_period_length(200, 1));
    EXPECT_EQ(r.periods[1].length, 90);
    EXPECT_EQ(r.periods[1].last_over, 100);
    EXPECT_TRUE(r.layout_periods());
}

TEST(MatchRules, EqualsIgnoresTheUncomparedSettings) {
    MatchRules a, b;
    b.format = 1;
    b.byte9 = 7;
    b.byte10 = 7;
    b.flag8 = 1;
    b.flag9 = 1;
    EXPECT_TRUE(a.equals(b));
    // Bytes after a name's terminator do not count.
    b.name[10] = 'x';
    EXPECT_TRUE(a.equals(b));

    // Each row changes one thing on its own new record, so a failure names the setting that equals
    // overlooked. flag7 and flag10 count, although flag8 and flag9 above do not.
    struct Change {
        const char* what;
        void (*apply)(MatchRules&);
    } changes[] = {
        {"id", [](MatchRules& r) { r.id = 3; }},
        {"name", [](MatchRules& r) { r.set_name("x"); }},
        {"byte0", [](MatchRules& r) { r.byte0 = 1; }},
        {"word3", [](MatchRules& r) { r.word3 = 1; }},
        {"balls", [](MatchRules& r) { r.balls_per_over = 8; }},
        {"flag7", [](MatchRules& r) { r.flag7 = 1; }},
        {"flag10", [](MatchRules& r) { r.flag10 = 1; }},
        {"period", [](MatchRules& r) { r.periods[3].length = 4; }},
        {"limits", [](MatchRules& r) { r.over_limits[1].overs_second = 4; }},
        {"day part", [](MatchRules& r) { r.day_parts[2].aux = 4; }},
        {"code", [](MatchRules& r) { r.find_code(0)->attr6 = 1; }},
        {"code count", [](MatchRules& r) { r.add_code(); }},
    };
    for (const Change& c : changes) {
        MatchRules x;
        c.apply(x);
        EXPECT_FALSE(MatchRules().equals(x)) << c.what;
    }
}

TEST(MatchRules, AssignCopiesEverything) {
    MatchRules src;
    src.id = 9;
    src.set_name("Test rules");
    src.add_code();
    src.add_code();
    src.periods[1].length = 7;
    src.over_limits[1] = {3, 4};
    src.day_parts[2] = {5, 6};
    src.word1 = 11;
    src.byte10 = 12;
    src.format = 2;
    MatchRules dst;
    dst.assign(src);
    EXPECT_TRUE(dst.equals(src));
    // equals ignores byte10 and format, so they need checks of their own.
    EXPECT_EQ(dst.byte10, 12);
    EXPECT_EQ(dst.format, 2);
    // Byte for byte equality also covers whatever equals leaves out, so a field added to the
    // record has to be copied by assign too.
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof(MatchRules)), 0);
}

TEST(MatchRules, SetNameKeepsATerminator) {
    MatchRules r;
    const std::string long_name(60, 'n');
    r.set_name(long_name.c_str());
    // 39 characters are kept and the last place goes to the terminator.
    EXPECT_EQ(std::string(r.name), long_name.substr(0, 39));
    r.set_name("ab");
    EXPECT_EQ(r.name[2], 0);
    // The byte after the terminator held an 'n' from the long name, so set_name clears beyond the
    // terminator and leaves no old text there.
    EXPECT_EQ(r.name[3], 0);
}

TEST(MatchRules, ApplyDefaultName) {
    const std::string fallback = (*text_lookup(NameArg(kRulesDefaultNameKey)))->c_str();
    ASSERT_FALSE(fallback.empty());
    // The name is replaced when keep_name is off, or when refresh_name is on and keep_if_locked is
    // off. With keep_name and refresh_name both on, the argument alone decides: false replaces the
    // name and true keeps it.
    const struct {
        bool keep_name, refresh_name, keep_if_locked, replaced;
    } cases[] = {{false, false, true, true},  {false, true, true, true},  {true, false, false, false},
                 {true, true, false, true},   {true, true, true, false},  {true, false, true, false}};
    for (const auto& c : cases) {
        MatchRules r;
        r.set_name("mine");
        r.keep_name = c.keep_name;
        r.refresh_name = c.refresh_name;
        r.apply_default_name(c.keep_if_locked);
        EXPECT_EQ(std::string(r.name), c.replaced ? fallback.substr(0, 39) : "mine")
            << c.keep_name << c.refresh_name << c.keep_if_locked;
    }
}

TEST(MatchRules, ShortestLimitAndEqualLimits) {
    MatchRules r;
    EXPECT_EQ(r.shortest_limit(), 100);
    EXPECT_TRUE(r.equal_limits());
    r.over_limits[0] = {40, 0};
    EXPECT_EQ(r.shortest_limit(), 40);
    EXPECT_FALSE(r.equal_limits());
    EXPECT_FALSE(r.all_innings_limited());
    EXPECT_FALSE(r.innings_limited(1));
    r.over_limits[0] = {40, 30};
    // The second pair of limits is still zero, so only the innings that are played count here.
    EXPECT_TRUE(r.all_innings_limited());
    EXPECT_TRUE(r.innings_limited(1));
    EXPECT_EQ(r.shortest_limit(), 30);
}

}  // namespace
