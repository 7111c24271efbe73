// Innings statistics: a player's clamped counters and tallies, the block's operations and its
// script class, played through from a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/bindings/innings_stats.h"
#include "game/bindings/player_stats_ref_map.h"
#include "game/state/scorecards/match_sheet.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_innings_stats_class;
extern LuaBoundClass g_player_innings_stats_class;

namespace {

// Start slots worked out by hand from key ^ 0xDEADBEEF through the Park-Miller step.
constexpr uint32_t kStartOfKey0 = 3771870162u;
// A key's first slot is its start value modulo the capacity. With 34 slots key 0 starts at 24 and
// key 7 at 15; with 16 slots key 0 starts at 2.
constexpr uint32_t kStartOfKey7 = 3771752513u;

TEST(PlayerInningsStatsMaps, SlotsAndTallies) {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    EXPECT_EQ(b->players.capacity, 34);
    // The limit, not the slot count, decides how many keys fit, so some slots stay empty even in a
    // full map.
    EXPECT_EQ(b->players.limit, 26);
    PlayerInningsStats* p0 = b->player_or_add(0);
    PlayerInningsStats* p7 = b->player_or_add(7);
    EXPECT_EQ(b->players.entry(kStartOfKey0 % 34)->key, 0);
    EXPECT_EQ(&b->players.entry(kStartOfKey7 % 34)->stats, p7);
    EXPECT_EQ(p0->tallies.capacity, 16);
    EXPECT_EQ(p0->tallies.limit, 12);

    p0->add_to_tally(5, 65535, 0);
    // 65535 + 1 wraps to 0. Tallies wrap where script properties clamp.
    p0->add_to_tally(5, 1, 0);  // 16-bit wrap
    p0->add_to_tally(1, 9, 0);
    // A slot is a 4-byte key followed by six 16-bit counters. The bytes are copied out so that the
    // test checks this layout without reading the raw slot through a cast pointer.
    const uint8_t* slot = p0->tallies.slot(kStartOfKey0 % 16);
    int32_t key = -1;
    uint16_t counters[6];
    std::memcpy(&key, slot, 4);
    std::memcpy(counters, slot + 4, 12);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(counters[5], 0);
    EXPECT_EQ(counters[1], 9);

    // Eleven keys join key 0 and bring the map to its limit of 12.
    for (int32_t k = 1; k <= 11; ++k) p0->add_to_tally(0, static_cast<uint16_t>(k), 100 + k);
    EXPECT_EQ(p0->tallies.count, 12);
    p0->add_to_tally(0, 50, 999);  // a thirteenth key
    p0->add_to_tally(6, 50, 101);  // no seventh counter
    EXPECT_EQ(p0->tallies.count, 12);
    EXPECT_EQ(p0->tally(999), nullptr);
    // The refused key and the refused counter must leave the tallies already there as they were.
    for (int32_t k = 1; k <= 11; ++k) EXPECT_EQ(p0->tally(100 + k)->counters[0], k);
}

TEST(PlayerInningsStatsMaps, ReferenceMapSlots) {
    auto m = std::make_unique<PlayerStatsRefMap>();
    m->construct();
    EXPECT_EQ(m->capacity, 34);
    EXPECT_EQ(m->limit, 26);
    ASSERT_TRUE(m->reset_key(7));
    EXPECT_EQ(m->entry(kStartOfKey7 % 34)->key, 7);
    // -1 is refused as a key.
    EXPECT_FALSE(m->reset_key(-1));
}

TEST(InningsStatsOps, PartsTotalAndItsAdjustment) {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    const uint16_t parts[8] = {40, 20, 10, 10, 5, 5, 5, 5};  // 100
    std::memcpy(b->parts, parts, sizeof parts);
    b->part_offset = 30;
    // The sum of the eight parts less the offset: 100 - 30 = 70.
    EXPECT_EQ(b->parts_total(), 70);
    // A raise goes into part_8: 20 are needed, so it grows from 5 to 25 and the offset stays.
    b->adjust_parts_total(90);
    EXPECT_EQ(b->part_8, 25);
    EXPECT_EQ(b->part_offset, 30);
    EXPECT_EQ(b->parts_total(), 90);
    // A cut goes into the offset: the parts now sum to 120, so it becomes 70 to leave 50, and no
    // part shrinks.
    b->adjust_parts_total(50);
    EXPECT_EQ(b->part_8, 25);
    EXPECT_EQ(b->part_offset, 70);
    EXPECT_EQ(b->parts_total(), 50);
    EXPECT_TRUE(b->parts_adjusted);
    b->part_offset = 200;  // more than the sum: the sum itself
    EXPECT_EQ(b->parts_total(), 120);
}

TEST(InningsStatsOps, PairsLineupsAndIds) {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    b->add_pair(5, 3);
    // The same two ids in the other order count as the pair already there.
    b->add_pair(3, 5);
    EXPECT_EQ(b->pairs.count, 1);
    b->add_pair(3, 6);
    EXPECT_EQ(b->pairs.count, 2);
    // 3 belongs to both pairs and its 2 goes to the later one. 9 is in neither pair, so its 100 is
    // dropped.
    b->add_to_pair_member(6, 4);
    b->add_to_pair_member(3, 2);
    b->add_to_pair_member(9, 100);
    EXPECT_EQ(b->pairs.entries[1].tally_b, 4);
    EXPECT_EQ(b->pairs.entries[1].tally_a, 2);
    for (int32_t k = 0; k < 20; ++k) b->add_pair(100 + k, 200 + k);
    // Two pairs and twenty more would make 22; the list stops at 11 without an error.
    EXPECT_EQ(b->pairs.count, 11);

    for (int32_t k = 0; k < 12; ++k) b->lineups.blocks[0][k] = 10 + k;
    b->swap_in_lineup(1, 12, 17);  // positions 2 and 7 exchange
    EXPECT_EQ(b->lineups.blocks[0][2], 17);
    EXPECT_EQ(b->lineups.blocks[0][7], 12);
    b->swap_in_lineup(1, 17, 99);  // 99 absent: 17's position takes it
    EXPECT_EQ(b->lineups.blocks[0][2], 99);
    b->swap_in_lineup(1, 55, 10);  // 55 absent: nothing
    EXPECT_EQ(b->lineups.blocks[0][0], 10);

    // Twelve calls give eleven distinct ids, 0 to 10, and then 0 again. The set holds ten, so id
    // 10 is refused.
    for (int32_t k = 0; k < 12; ++k) b->add_to_id_set(k % 11);
    EXPECT_EQ(b->id_set.count, 10);
    EXPECT_FALSE(b->add_to_id_set(50));
}

TEST(InningsStatsOps, FillSheetPart) {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    b->part_4 = 3;
    b->part_7 = 2;
    b->part_8 = 41;
    b->part_offset = 6;
    b->value_d = 515;
    b->sum_a = 7;
    b->sum_b = 65535;
    b->add_to_id_set(8);
    b->add_to_id_set(-3);
    b->flag_a = 1;
    PlayerInningsStats* bat = b->player_or_add(21);
    bat->stat_01 = 44;
    bat->stat_02 = 30;
    bat->stat_20 = 1;
    PlayerInningsStats* bowl = b->player_or_add(31);
    bowl->stat_06 = 24;
    bowl->stat_07 = 19;
    bowl->w_count = 2;
    bowl->stat_12 = 1;
    bowl->stat_11 = 3;
    // The event belongs to batter 22. Its value_1 is the bowler's id, found at index 1 of the
    // bowling list, and a value_2 of 0 means no fielder, stored as 255.
    InningsEvent* e = b->events.push_back();
    *e = {};
    e->key = 22;
    e->kind = 4;
    e->value_1 = 31;
    e->value_2 = 0;
    e->short_2 = 57;
    // This batter has no stat_20, so the dismissal kind 4 has to come from the event. Batter 21
    // has no event and gets the kind from stat_20.
    b->player_or_add(22);
    const int32_t batting[12] = {21, 22};
    const int32_t bowling[12] = {30, 31};
    MatchSheetPart part;
    part.init();
    part.flags = 2 | 0x40;  // side 1 had batted: cleared for kind 2; bit 6 is kept
    part.sheet_ids.count = 9;  // an older list is replaced, not extended
    b->fill_sheet_part(part, 2, batting, bowling);
    // The value 2 is cleared, 8, 4 and 1 are set and 0x40 passes through, so 0x42 becomes 0x4D.
    EXPECT_EQ(part.flags, 0x40 | 8 | 4 | 1);
    EXPECT_EQ(part.part_8, 41);
    EXPECT_EQ(part.part_offset, 6);
    EXPECT_EQ(part.value_d, 515);
    EXPECT_EQ(part.sum_a, 7);
    EXPECT_EQ(part.sum_b, 65535);
    ASSERT_EQ(part.sheet_ids.count, 2);
    EXPECT_EQ(part.sheet_ids.entries[0], 8);
    EXPECT_EQ(part.sheet_ids.entries[1], -3);
    EXPECT_EQ(part.sheet_ids.capacity, 10);
    EXPECT_EQ(part.batters[0].player_id, 21);
    EXPECT_EQ(part.batters[0].runs, 44);
    EXPECT_EQ(part.batters[0].dismissal_kind, 1);
    EXPECT_EQ(part.batters[1].dismissal_kind, 4);
    EXPECT_EQ(part.batters[1].bowler_index, 1);
    EXPECT_EQ(part.batters[1].fielder_index, 255);
    EXPECT_EQ(part.batters[1].score_mark, 57);
    EXPECT_EQ(part.bowlers[1].player_id, 31);
    EXPECT_EQ(part.bowlers[1].deliveries, 24);
    EXPECT_EQ(part.bowlers[1].wickets, 2);
    EXPECT_EQ(part.bowlers[1].wides, 1);
    EXPECT_EQ(part.bowlers[1].no_balls, 3);
    // byes takes part_4 and wides takes part_7, while a bowler's own wides and no-balls come from
    // stat_12 and stat_11.
    EXPECT_EQ(part.extras.byes, 3);
    EXPECT_EQ(part.extras.wides, 2);
}

TEST(InningsStatsOps, ResetLeavesNoSlots) {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    b->player_or_add(4)->add_to_tally(0, 1, 1);
    b->reset();
    // With no slots there is nothing to take a key modulo, so lookups and adds must give null
    // before they work out a slot.
    EXPECT_EQ(b->players.capacity, 0);
    int32_t key = 4;
    EXPECT_EQ(b->players.find_value(&key), nullptr);
    EXPECT_EQ(b->player_or_add(4), nullptr);
}

// Lua's b and the C++ pointer are the same block, so a test can write on one side and check on the
// other.
class InningsStatsScript : public ScriptFixture {
protected:
    std::unique_ptr<InningsStats> block = std::make_unique<InningsStats>();
    void SetUp() override {
        ScriptFixture::SetUp();
        block->construct();
        LuaBinding::push_object(L, &g_innings_stats_class.descriptor, block.get());
        lua_setglobal(L, "b");
    }
};

TEST_F(InningsStatsScript, PlayerPropertiesClamp) {
    run("p = PlayerInningsStats()");
    EXPECT_EQ(g_player_innings_stats_class.descriptor.size_of(), 324);
    struct Case {
        const char* field;
        const char* value;
        // A value too large stops at the field's maximum, and so does -1: it reads back as 255
        // from 8 bits and 4294967295 from 32, not as 0.
        double read;
    } cases[] = {{"stat_01", "70000", 65535}, {"stat_14", "-1", 255},       {"stat_20", "-1", 4294967295.0},
                 {"w_count", "300", 255},     {"ball_count", "1234", 1234}, {"stat_21", "7", 7}};
    for (const Case& c : cases) {
        run(std::string("p.") + c.field + " = " + c.value);
        EXPECT_EQ(number(std::string("p.") + c.field), c.read) << c.field;
    }
    EXPECT_EQ(number("#p:field_names()"), 21);
    EXPECT_EQ(text("p:field_names()[8]"), "w_count");
    EXPECT_EQ(text("p:field_names()[19]"), "ball_count");
    run("q = PlayerInningsStats() t = q:to_table() n = 0 for k, v in pairs(t) do n = n + 1 assert(v == 0) end");
    EXPECT_EQ(number("n"), 21);
    // A counter may be named through TallyKind or given as a number. Counter 6 raises a script
    // error, whereas the C++ call ignores it.
    run("q:add_tally(TallyKind.w_count, 3, 9) q:add_tally(5, 65535, 9)");
    EXPECT_NE(run_error("q:add_tally(6, 1, 9)"), "");
}

TEST_F(InningsStatsScript, FreshBlockAndBadPositions) {
    EXPECT_FALSE(truth("b:has_mark()"));
    EXPECT_EQ(number("b.factor"), 1);
    EXPECT_EQ(number("b.parts_total"), 0);
    EXPECT_TRUE(truth("b:lineup_has_gap()"));
    EXPECT_EQ(number("b.mark_ball_count"), -1);
    // Script positions start at 1, so 0 is as wrong as one past the end. The list also covers a
    // third lineup, a lineup of 13 ids and writes to properties a script may not set.
    const char* bad[] = {"b:byte_counter(3)",       "b:bump_word_counter(0)", "b:event_at(1)",
                         "b:ball_at(1)",            "b:get_lineup(3)",        "b:swap_in_lineup(0, 1, 2)",
                         "b:set_lineup(1, {1,2,3,4,5,6,7,8,9,10,11,12,13})", "b:ball_range(1, 2)",
                         "b.sum_a = 4",             "b.w_count = 1"};
    for (const char* code : bad) EXPECT_NE(run_error(code), "") << code;
    // The rejected calls must leave the block untouched, including the lineup that was offered 13
    // ids.
    EXPECT_EQ(block->lineups.blocks[0][0], 0);
    EXPECT_EQ(block->word_counters[0], 0);
    // Indexes end at 499, so a count of 500 has no current ball.
    block->ball_count = 500;
    EXPECT_NE(run_error("b:current_ball()"), "");
    // A full list is an ordinary result, not an error: the eleventh event and the twenty-seventh
    // player come back as nil.
    run("for i = 1, 10 do assert(b:add_event()) end");
    EXPECT_TRUE(truth("b:add_event() == nil"));
    run("for i = 1, 26 do assert(b:player_or_add(i)) end");
    EXPECT_TRUE(truth("b:player_or_add(27) == nil"));
    EXPECT_TRUE(truth("b:player(27) == nil"));
    // Bumping a player who is not in the block passes without an error and adds nobody.
    run("b:bump_player_stat_09(99)");
}

TEST_F(InningsStatsScript, LineupFromTeamSheet) {
    run("b:set_lineup(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})");
    run("s = TeamSheet() s:set_players({71, 72, 73}) b:set_lineup_from_sheet(2, s)");
    // The sheet's three ids take the first positions; the later ones keep theirs.
    EXPECT_EQ(text("table.concat(b:get_lineup(2), ',')"), "71,72,73,4,5,6,7,8,9,10,11,12");
    // Script lineup 2 is blocks[1], so the first lineup still holds zeros.
    EXPECT_EQ(block->lineups.blocks[0][0], 0);
    EXPECT_NE(run_error("b:set_lineup_from_sheet(3, s)"), "");
    EXPECT_NE(run_error("b:set_lineup_from_sheet(1, 5)"), "");
    EXPECT_EQ(block->lineups.blocks[0][0], 0);
}

TEST_F(InningsStatsScript, ScriptPlaysAnInnings) {
    // Twenty balls are shared among bowlers 31 to 34 and strikers 11 and 12 by remainders of the
    // loop counter, so the totals below can be worked out by hand.
    run(R"(
        b:set_lineup(1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22})
        b:set_lineup(2, {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42})
        b:add_pair(11, 12)
        for over = 1, 20 do
            local ball = b:add_ball()
            ball.stat_06 = over
            ball.parts_total = over % 7
            if over % 5 == 0 then ball:add_w() end
            local bowler = b:player_or_add(31 + over % 4)
            bowler.stat_06 = bowler.stat_06 + 6
            bowler.stat_07 = bowler.stat_07 + over % 7
            local striker = b:player_or_add(11 + over % 2)
            striker.stat_01 = striker.stat_01 + over % 7
            b:add_to_pair_member(11 + over % 2, over % 7)
            b.part_1 = b.part_1 + over % 7
            b.ball_count = over
        end
        local e = b:add_event()
        e.key = 12 e.kind = InningsEventKind.kind_3 e.value_1 = 33 e.short_2 = 40
        b:add_w()
        b:mark_position()
        local e2 = b:add_event()
        e2.key = 13 e2.kind = InningsEventKind.kind_7
        b.part_4 = 3
        b:store_parts_total()
        b:set_snapshot(9)
    )");
    EXPECT_EQ(block->ball_records.count, 20);
    EXPECT_EQ(number("b.ball_record_count"), 20);
    // Balls 5, 10, 15 and 20 had add_w() called on them.
    EXPECT_EQ(number("b:ball_sums(1, 20).w_count"), 4);
    // An end beyond the last ball is cut to it, so the range is 18 to 20.
    EXPECT_EQ(number("b:ball_sums(18, 99).stat_06"), 18 + 19 + 20);
    EXPECT_EQ(number("#b:recent_balls(3)"), 3);
    // recent_balls() runs from the newest ball back, while ball_range() runs forward from its
    // first position.
    EXPECT_EQ(number("b:recent_balls(3)[1].stat_06"), 20);
    EXPECT_EQ(number("#b:ball_range(4, 6)"), 3);
    EXPECT_EQ(number("b:ball_range(4, 6)[1].stat_06"), 4);
    EXPECT_EQ(number("#b:recent_events()"), 2);
    EXPECT_EQ(number("b:recent_events()[1].key"), 13);
    EXPECT_EQ(number("b:find_event(12).value_1"), 33);
    EXPECT_EQ(text("b:event_at(1).kind"), text("InningsEventKind.kind_3"));
    EXPECT_EQ(number("b.parts_total"), block->parts_total());
    // over % 7 adds up to 21 in each of the two full runs of seven and to 21 again for balls 15 to
    // 20, which makes 63.
    EXPECT_EQ(block->stored_parts_total, 63 + 3);  // the runs off the bat and part_4
    EXPECT_EQ(number("b.mark_ball_count"), 20);
    // The mark counts the block's own add_w(), called once, and not the four made on single balls.
    EXPECT_EQ(number("b.mark_w_count"), 1);
    EXPECT_EQ(number("b.snap_value"), 9);
    // Bowler 31 gets the overs divisible by 4, which are 4, 8, 12, 16 and 20, at six each.
    EXPECT_EQ(number("b:player(31).stat_06"), 5 * 6);
    EXPECT_EQ(block->pairs.entries[0].tally_a + block->pairs.entries[0].tally_b, block->part_1);
    run("ids = {} n = 0 for id, p in b:each_player() do n = n + 1 ids[id] = p.stat_06 end");
    // Four bowlers and two strikers. Id 13 has an event but no player record.
    EXPECT_EQ(number("n"), 6);
    EXPECT_EQ(number("ids[34]"), 5 * 6);
    // A player whose id is 0 neither restarts nor ends the walk.
    run("b:player_or_add(0) n = 0 for id in b:each_player() do n = n + 1 assert(n < 100) end");
    EXPECT_EQ(number("n"), 7);
    EXPECT_EQ(text("InningsStats.event_kind_label(9)"), "Unknown");

    const int32_t batting[12] = {11, 12, 13};
    const int32_t bowling[12] = {31, 32, 33, 34};
    MatchSheetPart part;
    part.init();
    block->fill_sheet_part(part, 1, batting, bowling);
    EXPECT_EQ(part.batters[1].runs, block->player(12)->stat_01);
    EXPECT_EQ(part.batters[1].bowler_index, 2);
    // Batter 13 gets the kind from the event alone, with no player record to read.
    EXPECT_EQ(part.batters[2].dismissal_kind, 7);
    EXPECT_EQ(part.ids.blocks[1][0], 31);
}

}  // namespace

namespace {

class PlayerStatsRefMapScript : public ScriptFixture {};

TEST_F(PlayerStatsRefMapScript, ReferencesReachTheBlock) {
    auto block = std::make_unique<InningsStats>();
    block->construct();
    LuaBinding::push_object(L, &g_innings_stats_class.descriptor, block.get());
    lua_setglobal(L, "b");
    run(R"(
        m = PlayerStatsRefMap()
        assert(m:reset_key(7))
        m:set_ref(7, 2, b:player_or_add(40))
        m:ref(7, 2).stat_01 = 12
    )");
    EXPECT_EQ(block->player(40)->stat_01, 12);
    // A slot not yet set, a slot outside the range and an unknown key read alike as nil.
    EXPECT_TRUE(truth("m:ref(7, 1) == nil and m:ref(7, 5) == nil and m:ref(8, 2) == nil"));
    run("m:set_ref(8, 1, b:player(40)) m:set_ref(7, 0, b:player(40))");  // absent key, slot outside 1-4
    EXPECT_TRUE(truth("m:ref(8, 1) == nil and m:ref(7, 1) == nil"));
    // Resetting a key that is already present clears its references and keeps the key.
    run("m:reset_key(7)");
    EXPECT_TRUE(truth("m:ref(7, 2) == nil"));
    // These 25 keys and key 7 reach the limit of 26. A new key then gets nil, but resetting 7
    // still works because it needs no new entry.
    run("for k = 100, 124 do assert(m:reset_key(k)) end");
    EXPECT_TRUE(truth("m:reset_key(200) == nil and m:reset_key(7) == true"));
    // An innings block is not a player record, so the wrong class raises an error instead of being
    // stored.
    EXPECT_NE(run_error("m:set_ref(7, 1, b)"), "");
}

}  // namespace
