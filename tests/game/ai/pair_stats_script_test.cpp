// The pair statistics as scripts drive them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "game/ai/pair_stats/pair_stats_schema.h"
#include "game/ai/pair_stats/pair_values_script.h"
#include "game/bindings/definition_values.h"
#include "game/bindings/definition_values_script.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

// Gives stats() the descriptor it needs to turn a script value into its native record; like the
// other class objects it belongs to the global namespace.
extern LuaBoundClass g_pair_stats_class;

namespace {

// Each test starts with an empty PairStats in the script global s. The position class masks are
// global to the program and a script here sets classes, so they are saved before and restored
// after each test; otherwise later tests would run with changed classes.
class PairStatsScript : public ScriptFixture {
protected:
    void SetUp() override {
        // The base fixture must be set up first, since run() needs its script state.
        ScriptFixture::SetUp();
        std::memcpy(saved_masks_, g_position_class_masks, sizeof saved_masks_);
        run("s = PairStats()");
    }
    void TearDown() override {
        std::memcpy(g_position_class_masks, saved_masks_, sizeof saved_masks_);
        ScriptFixture::TearDown();
    }
    // Returns the native record behind a script global, leaving the script stack as it was. The
    // pointer does not keep the record alive; the global does.
    PairStats* stats(const char* name) {
        lua_getglobal(L, name);
        auto* p = static_cast<PairStats*>(LuaBinding::to_native(L, &g_pair_stats_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
    // Both copies take their size from this array, 24 bytes, so its length has to follow that of
    // the global masks.
    uint64_t saved_masks_[3];
};

}  // namespace

TEST_F(PairStatsScript, MembersAndPairArguments) {
    EXPECT_TRUE(truth("s.entity_b == nil"));
    // The index reads one above the stored value: the initial -1 reads as 0, and writing 1 stores
    // 0. int_value below is passed through without this shift.
    EXPECT_EQ(number("s.selected_index"), 0);
    run("s.selected_index = 1");
    EXPECT_EQ(stats("s")->selected_index, 0);
    EXPECT_EQ(number("s.int_value"), -1);
    run("s.entity_b = -4");
    EXPECT_TRUE(truth("s.entity_b == nil"));

    // (nil, 5) and (-1, 5) are (128, 5); (300, 5) is (44, 5).
    run("s:count_pair(nil, 5) s:count_pair(-1, 5) s:count_pair(300, 5)");
    // nil and negative arguments become the empty byte 128, so two calls meet in one counter; 300
    // keeps its low eight bits, 300 - 256 = 44.
    EXPECT_EQ(stats("s")->pair_count(PairKey{128, 5}), 2);
    EXPECT_EQ(stats("s")->pair_count(PairKey{44, 5}), 1);
    EXPECT_EQ(number("s:pair_count(44, 5)"), 1);

    EXPECT_TRUE(truth("s:pair_setting(2, 3) == nil"));
    run_error("s:set_pair_setting(2, 3, 1)");  // the library is empty
    stats("s")->resize_settings_with_defaults(2);
    run("s:set_pair_setting(2, 3, 1)");
    EXPECT_EQ(*stats("s")->pair_setting(PairKey{2, 3}), 0);
    EXPECT_EQ(number("s:pair_setting(2, 3)"), 1);
    // With two settings in the library, 3 is out of range; the error comes before any write, so
    // the stored index stays 0.
    EXPECT_NE(run_error("s:set_pair_setting(2, 3, 3)").find("setting index"), std::string::npos);
    EXPECT_EQ(*stats("s")->pair_setting(PairKey{2, 3}), 0);

    run("k = PairKey()");
    EXPECT_TRUE(truth("k.first == nil and k.second == nil"));
    run("for key, index in pairs(s:pair_settings()) do kf, ks, ki = key.first, key.second, index end");
    // The only entry is pair (2, 3) with script index 1: 2 * 1000 + 3 * 10 + 1 = 2031.
    EXPECT_EQ(number("kf * 1000 + ks * 10 + ki"), 2031);
    EXPECT_EQ(text("PairKey().to_name ~= nil"), "true");
}

TEST_F(PairStatsScript, OrderPropertyAndPositions) {
    run("s.order = {3, 7}");
    EXPECT_EQ(number("#s.order"), 2);
    EXPECT_EQ(number("s.order[1] * 10 + s.order[2]"), 37);
    // -1 is stored as 128 and still takes a place, so the record counts three entries, while the
    // list read by scripts leaves it out and has two.
    run("s.order = {3, -1, 7}");
    EXPECT_EQ(stats("s")->order.count, 3);
    EXPECT_EQ(stats("s")->order.items[1], 128);
    EXPECT_EQ(number("#s.order"), 2);
    // The limit of 11 is checked before anything is stored, so the earlier three entries remain.
    EXPECT_NE(run_error("s.order = {1,2,3,4,5,6,7,8,9,10,11,12}").find("11 entries"), std::string::npos);
    EXPECT_EQ(stats("s")->order.count, 3);
    run("s:move_in_order(9, 1, 3)");
    // The record held 3, 128, 7. The move puts 9 in and pushes 3 out, and reading skips the empty
    // entry, so the script sees 7 and 9, giving 79.
    EXPECT_EQ(number("s.order[1] * 10 + s.order[2]"), 79);
    // Positions count from 1 up to the three stored entries, so 4 is refused here and 0 in the
    // next call.
    run_error("s:move_in_order(9, 4, 1)");
    run_error("s:place_in_order(9, 0, 1)");
}

TEST_F(PairStatsScript, ChecksIndicesListsAndFlagTables) {
    run_error("s:field_setting(1)");
    run_error("s:setting_row(1)");
    run_error("s:position_byte(64)");
    // Setting a level does not create a list: the call raises an error and the map stays empty.
    EXPECT_NE(run_error("s:set_pair_list_level(1, 2, 5)").find("no list"), std::string::npos);
    EXPECT_EQ(stats("s")->pair_lists.count, 0);
    run("l = s:reset_pair_list(1, 2)");
    EXPECT_EQ(number("l.count"), 36);
    run("s:set_pair_list_mode(1, 2, 70000, 2)");
    // The argument is kept in 16 bits, so 70000 comes back as 4464.
    EXPECT_EQ(number("s:pair_list_mode_arg(1, 2)"), 70000 - 65536);
    EXPECT_TRUE(truth("s:pair_list_mode(3, 3) == nil"));
    // No flag tables exist until build_player_flags() has run, so even the first table is refused.
    run_error("s:set_player_flag(0, 5, 1)");
    run("side = SidePlayers() side:add(5, 3) side:add(6, 0) s:build_player_flags(side)");
    EXPECT_TRUE(truth("s:player_flag(PairFlagList.Third, 5) == PlayerFlag.Excluded"));
    EXPECT_TRUE(truth("s:player_flag(2, 6) == PlayerFlag.Eligible"));
    run_error("s:player_flag(2, 99)");
    // Table numbers run from 0 to 2, so 3 is refused even though player 5 is in the tables.
    run_error("s:set_player_flag(3, 5, 1)");
    run_error("s:set_active_pair(1, 2, 'x')");
}

TEST_F(PairStatsScript, FillsChoosesAdjustsAndRoundTrips) {
    // Codes 0-4 are class 0; the rules allow four of them.
    run(R"(
        FieldPositions.set_classes{class0 = {[0] = true, [1] = true, [2] = true, [3] = true, [4] = true}}
        src = FieldSettingSource()
        for i = 0, 3 do
            local f = FieldSetting()
            f.name = "Setting " .. i
            f:set_only_tag(FieldCategory.Category3)
            for p = 1, 9 do f:store(p, 20 + p) end
            for p = 1, 4 + (i % 2) do f:store(p, PositionCode["Code" .. (p - 1)]) end
            src:add(f)
        end
        src:set_position_byte(5, 9)
        s:load_field_settings(src, 1.5)
        t = PairStats()
        t:load_field_settings(src, 0.5)
        rules = MatchRules()
        opts = FieldChoiceOptions()
        opts.allow_hand0 = true
        s:set_active_pair(1, 2, 7)
        over = LimitOverride()
        over.class0_limit = 5
    )");
    EXPECT_EQ(stats("s")->field_settings.count, 4);
    // The first setting has codes 0 to 3 in positions 1 to 4 and keeps 25 in position 5. Its row
    // is indexed by code, so element 25 carries the weight given to load_field_settings(), 0.5 for
    // t and 1.5 for s.
    EXPECT_EQ(stats("t")->setting_rows.items[0].v[21 + 4], 0.5f);
    // Settings 2 and 4 hold five class-0 positions: out under a limit of 4, in with the override.
    run("limited = MatchRules() limited.byte8 = 4");
    EXPECT_TRUE(truth("s:setting_within_limits(nil, rules, 2)"));
    EXPECT_FALSE(truth("s:setting_within_limits(nil, limited, 2)"));
    // The override's limit of 5 takes the place of the 4 in the rules, so a setting with exactly
    // five passes.
    EXPECT_TRUE(truth("s:setting_within_limits(over, limited, 2)"));
    EXPECT_TRUE(truth("s:setting_within_limits(nil, limited, 3)"));
    run("s:set_active_pair(3, 3, 0)");
    for (int seed = 1; seed < 40; ++seed) {
        run("s:choose_setting_for_pair(3, 3, nil, " + std::to_string(seed) + ", limited, opts, false)");
        const int32_t pick = *stats("s")->pair_setting(PairKey{3, 3});
        // Script settings 1 and 3 are native 0 and 2, the ones with four class-0 positions; no
        // seed may pick the other two.
        ASSERT_TRUE(pick == 0 || pick == 2) << pick;
    }

    run(R"(
        row = s:pair_row(1, 2)
        row:set_values{[31] = 2.0}
        s:set_pair_row(1, 2, row)
        s:choose_setting_for_pair(1, 2, nil, 12345, rules, opts, false)
    )");
    const int32_t chosen = *stats("s")->pair_setting(PairKey{1, 2});
    EXPECT_GE(chosen, 0);
    EXPECT_LT(chosen, 4);
    // The pair's row was given 2.0 at script index 31, which is element 30, so element 25 still
    // shows the 1.5 of the library row.
    EXPECT_EQ(number("s:combined_row(1, 1, 2):value_at(25)"), 1.5);

    const std::vector<uint8_t> blob = blob_test::save(pair_stats_schema::kType, stats("s"));
    run("u = PairStats()");
    blob_test::load(pair_stats_schema::kType, stats("u"), blob_test::other_order(blob, "PairStats"));
    // chosen is the native index, so the script sees it one higher.
    EXPECT_EQ(number("u:pair_setting(1, 2)"), chosen + 1);
    EXPECT_EQ(number("u:pair_row(1, 2):value_at(30)"), 2.0);
    EXPECT_EQ(number("u:position_byte(5).value"), 9);
    EXPECT_TRUE(truth("u:field_setting(1).name == 'Setting 0'"));
    // A library record is edited in place through its reference.
    run("u:field_setting(1).name = 'Renamed' u:field_setting(1):store(2, 40)");
    EXPECT_STREQ(stats("u")->field_settings.items[0].name, "Renamed");
    EXPECT_EQ(stats("u")->field_settings.items[0].positions[1], 40);
    // Copying replaces everything: t has no pair settings and was never loaded from a blob, so the
    // settings vanish and loaded falls from 1 back to 0.
    run("u:copy_from(t)");
    EXPECT_EQ(stats("u")->pair_setting_index.count, 0);
    EXPECT_EQ(stats("u")->loaded, 0);
}

// band picks the hand group and mode the kind group: only S1 has band 1 and only S2 has mode 2. An
// unknown group name is no error and lists every setting, as "all" does. Each result carries its
// script index, counted from 1.
TEST_F(PairStatsScript, SettingsByCategoryListsWithinLimits) {
    run(R"(
        src = FieldSettingSource()
        for i = 0, 2 do
            local f = FieldSetting()
            f.name = "S" .. i
            f.band = i % 2
            f.mode = i
            src:add(f)
        end
        s:load_field_settings(src, 1)
        r = s:settings_by_category(nil, MatchRules(), "all", {"all", "nonsense", "hand_1", "kind_2"})
    )");
    EXPECT_EQ(number("#r.all"), 3);
    EXPECT_EQ(number("#r.nonsense"), 3);
    EXPECT_EQ(number("#r.hand_1"), 1);
    EXPECT_TRUE(truth("r.hand_1[1].name == 'S1' and r.hand_1[1].index == 2"));
    EXPECT_EQ(number("r.kind_2[1].index"), 3);
}

TEST_F(PairStatsScript, EveryMethodIsBound) {
    run(R"(
        names = {"choose_setting_for_pair", "choose_setting_by_requirement", "choose_best_for_category",
            "set_pair_setting", "has_setting_for_category", "setting_within_limits", "load_field_settings",
            "combined_row", "pair_row", "set_pair_row", "erase_pair_row", "copy_second_member",
            "copy_first_member", "count_pair", "pair_count", "erase_pair_counter", "has_pair_setting",
            "build_player_flags", "set_player_flag", "player_flag", "find_fielders", "copy_from",
            "place_in_order", "move_in_order", "clear_active_pairs", "set_active_pair", "active_pairs_within",
            "find_active_pair", "clear_pair_settings", "position_byte", "retain_pairs_within", "pair_setting",
            "setting_row", "pair_entry", "set_pair_entry", "erase_pair_entry", "clear_pair_lists",
            "reset_pair_list", "set_pair_list", "find_pair_list", "pair_list_mode", "set_pair_list_mode",
            "pair_list_level", "set_pair_list_level", "pair_list_mode_arg", "field_setting", "pair_category",
            "pair_settings", "settings_by_category"}
        bound = 0
        for _, n in ipairs(names) do if type(s[n]) == "function" then bound = bound + 1 end end
    )");
    // The length check keeps the list itself from shrinking unnoticed; a name added to it means
    // raising both numbers.
    EXPECT_EQ(number("#names"), 49);
    EXPECT_EQ(number("bound"), 49);
    // Rows come back as copies: changing one leaves the record.
    run("s:set_pair_row(4, 4, FloatArray64()) r = s:pair_row(4, 4) r:set_values{[1] = 3}");
    EXPECT_EQ(number("s:pair_row(4, 4):value_at(0)"), 0);
    // A pair's fielders are the record's own bytes: edits through the reference stay.
    run("s:find_fielders(4, 4, true) f = s:find_fielders(4, 4, false) f:set_entity(1, 7)");
    EXPECT_EQ(number("s:find_fielders(4, 4, false):entity(1)"), 7);
    // Script entity 1 is native element 0, and the 7 written by the script is found in the record
    // itself.
    EXPECT_EQ(stats("s")->find_fielders(PairKey{4, 4}, false)->v[0], 7);
}

// A reference into a script-made record keeps the record alive after its last other holder is
// gone: the slots stay readable and writable through a collection.
TEST_F(PairStatsScript, ReferencesKeepTheirRecordAlive) {
    // t is local and set to nil, so only kept still leads to the record. Two collections are run
    // because Lua frees an object with a finalizer in the cycle after the one that calls it.
    run(R"(
        local t = PairStats()
        t:find_fielders(2, 3, true):set_entity(2, 6)
        kept = t:find_fielders(2, 3, false)
        t = nil
        collectgarbage() collectgarbage()
        kept:set_entity(3, 8)
    )");
    EXPECT_EQ(number("kept:entity(2) * 10 + kept:entity(3)"), 68);
}

namespace {

class PairListScript : public ScriptFixture {};

// After the additions item 4 holds a = 10, b = 5 and c = 15. ratio() is b / a and returns 0 when a
// is zero or negative, which also avoids dividing by zero.
TEST_F(PairListScript, ItemMethodsKeyedValueAndTail) {
    run(R"(
        l = List36x12()
        l:set_item(4, 8, 6, 5)
        l:add_to_a(4, 2)
        l:add_to_b(4, -1)
        l:add_to_c(4, 10)
    )");
    EXPECT_EQ(number("l:second_tail()"), 2);
    EXPECT_EQ(number("l:keyed_value()"), 0);
    // Cells are numbered row by row, three to a row: (2 - 1) * 3 + 3 = 6, and the last, (12 - 1) *
    // 3 + 3, is 36.
    EXPECT_EQ(number("l:cell_number(2, 3)"), 6);
    EXPECT_EQ(number("l:cell_number(12, 3)"), 36);
    EXPECT_EQ(number("l:ratio(4)"), 0.5);  // 5 / 10
    EXPECT_EQ(number("l:ratio(1)"), 0);    // a = 0
    run("l:set_item(2, -3, 9, 0)");
    EXPECT_EQ(number("l:ratio(2)"), 0);  // a < 0
    EXPECT_EQ(number("l:c_value(4)"), 15);
    run("l:set_keyed_value(-1, PairListKey.KeyB)");
    // The value is held as 16 unsigned bits, so -1 reads as 65535. It is replaced only when the
    // key differs from the one stored last.
    EXPECT_EQ(number("l:keyed_value()"), 65535);
    run("l:set_keyed_value(7, 1)");  // the same key again: the first value stays
    EXPECT_EQ(number("l:keyed_value()"), 65535);
    run("l:set_keyed_value(7, PairListKey.KeyA)");
    EXPECT_EQ(number("l:keyed_value()"), 7);
    run("l:set_second_tail(-9)");
    EXPECT_EQ(number("l:second_tail()"), -9);
    // Each call is just outside a valid range: items 1 to 36, rows 1 to 12, columns 1 to 3 and
    // keys 0 to 1.
    for (const char* bad : {"l:ratio(0)", "l:c_value(37)", "l:add_to_a(-1, 1)", "l:cell_number(13, 1)",
                            "l:cell_number(1, 4)", "l:set_keyed_value(1, 2)"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
}

}  // namespace

// The block is raw storage, so the test constructs the members it uses, and free() will run no
// destructor for them. sizeof is a multiple of alignof, as aligned_alloc() requires.
TEST_F(PairStatsScript, SideBlockTallyPairsIsThePairStatsClass) {
    // A block as the match statistics hold it: zero-filled, then constructed.
    auto* block = static_cast<SideStatsBlock*>(std::aligned_alloc(alignof(SideStatsBlock), sizeof(SideStatsBlock)));
    std::memset(static_cast<void*>(block), 0, sizeof(SideStatsBlock));
    block->tally_pairs.construct();
    player_ratings::construct(block->player_ratings);
    LuaBinding::push_object(L, &g_side_stats_block_class.descriptor, block);
    lua_setglobal(L, "b");
    run("b.tally_pairs.int_value = 41");
    EXPECT_EQ(block->tally_pairs.int_value, 41) << "the member is the block's own pair statistics";
    // Assigning copies the contents into the block's own member and does not swap a reference, so
    // later counts in s must not appear there.
    run("s.int_value = 7 s:count_pair(2, 3) b.tally_pairs = s");
    EXPECT_EQ(block->tally_pairs.int_value, 7);
    EXPECT_EQ(block->tally_pairs.pair_count(PairKey{2, 3}), 1) << "assigned as a copy of the whole statistics";
    run("s:count_pair(2, 3)");
    EXPECT_EQ(block->tally_pairs.pair_count(PairKey{2, 3}), 1) << "the copy does not follow the source";
    EXPECT_FALSE(run_error("b.tally_pairs = 5").empty());
    EXPECT_EQ(block->tally_pairs.int_value, 7);
    // The script's reference is dropped before the block is freed, and clear() empties the
    // statistics while their memory still exists.
    lua_pushnil(L);
    lua_setglobal(L, "b");
    block->tally_pairs.clear();
    std::free(block);
}
