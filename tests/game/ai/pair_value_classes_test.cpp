// The pair-statistics values and the field setting as scripts use them.
#include <gtest/gtest.h>

#include <cstring>

#include "game/ai/pair_stats/pair_values_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Scripts in these tests overwrite the global class masks, so the fixture saves them before each
// test and puts them back afterwards.
class PairValueScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        std::memcpy(saved_masks_, g_position_class_masks, sizeof saved_masks_);
    }
    void TearDown() override {
        std::memcpy(g_position_class_masks, saved_masks_, sizeof saved_masks_);
        ScriptFixture::TearDown();
    }
    // Returns the native object behind a Lua global. The stack is popped, so only the global keeps
    // the object alive: the pointer is valid until the script assigns something else to that name
    // and the object is collected.
    template <typename T>
    T* native(const char* name, LuaBoundClass& c) {
        lua_getglobal(L, name);
        auto* p = static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
    uint64_t saved_masks_[3];
};

}  // namespace

// Tables passed in are keyed from 1, so [3] reaches v[2], which goes from 2 to 2.5 with
// add_values, and [64] reaches v[63].
TEST_F(PairValueScript, RowFillsReadsAndCompares) {
    run("r = FloatArray64() r:add_values{[1] = 1, [3] = 2} r:add_values{[3] = 0.5, [64] = 4}");
    FloatArray64* r = native<FloatArray64>("r", g_float_array64_class);
    EXPECT_EQ(r->v[0], 1.0f);
    EXPECT_EQ(r->v[2], 2.5f);
    EXPECT_EQ(r->v[63], 4.0f);
    // Only key 3 changes value 2; the rest stay.
    run("r:set_values{[3] = -1}");
    EXPECT_EQ(r->v[2], -1.0f);
    EXPECT_EQ(r->v[0], 1.0f);
    EXPECT_EQ(r->v[63], 4.0f);
    // The table is keyed by position code.
    run("t = r:to_table() n = 0 for _ in pairs(t) do n = n + 1 end");
    EXPECT_EQ(number("n"), 64);
    EXPECT_EQ(number("t[PositionCode.Code63]"), 4);
    // Position codes are not equal to plain integers as table keys, so t[63] finds nothing
    // although Code63 is present.
    EXPECT_TRUE(truth("t[63] == nil"));
    // value_at counts from 0, unlike the tables that fill the row, and gives nil outside 0 to 63.
    EXPECT_EQ(number("r:value_at(0)"), 1);
    EXPECT_EQ(number("r:value_at(63)"), 4);
    EXPECT_TRUE(truth("r:value_at(64) == nil and r:value_at(-1) == nil"));
    EXPECT_TRUE(truth("r:any_above(3.5)"));
    // The comparison is strict: the largest value is 4, so nothing lies above 4.
    EXPECT_FALSE(truth("r:any_above(4)"));
    EXPECT_TRUE(truth("r:any_above(0/0)"));  // unordered counts as above
    EXPECT_NE(run_error("r:set_values{[2] = 'x'}").find("number expected"), std::string::npos);
    EXPECT_FALSE(run_error("r:add_values(5)").empty());
}

// Covers the entry's three parts. The script's index is one more than the native field, so the
// fresh 0 stands for -1 and 5 is stored as 4.
TEST_F(PairValueScript, EntryIndexValuesAndMap) {
    run("e = PairStatsEntry()");
    EXPECT_EQ(number("e.index"), 0);
    EXPECT_TRUE(truth("next(e.map) == nil"));
    run("e.index = 5");
    EXPECT_EQ(native<PairStatsEntry>("e", g_pair_stats_entry_class)->last, 4);

    // Code keys first, then 1-based positions; everything else becomes 0.
    run("r = FloatArray64() r:set_values{[1] = 9} e:set_values{[3] = 2}");
    run("e:set_values{[PositionCode.Code7] = 1.5, [8] = 9, [3] = 2}");
    PairStatsEntry* e = native<PairStatsEntry>("e", g_pair_stats_entry_class);
    // Code7 and the plain key 8 both mean values[7]. The code key wins, so the result is 1.5 and
    // not 9.
    EXPECT_EQ(e->values[7], 1.5f);
    EXPECT_EQ(e->values[2], 2.0f);
    EXPECT_EQ(e->values[0], 0.0f);
    EXPECT_EQ(number("e:to_table()[PositionCode.Code7]"), 1.5);

    // Plain integers in the map are taken as codes without the shift by one, so [4] = 7 reads back
    // as Code4 to Code7. Keys and values beyond 63 are accepted.
    run("e:set_map{[4] = 7, [PositionCode.Code9] = PositionCode.Code2, [70] = 64}");
    EXPECT_EQ(e->map.count, 3);
    EXPECT_TRUE(truth("e:map_to_table()[9] == 2 and e:map_to_table()[70] == 64"));
    EXPECT_TRUE(truth("e.map[PositionCode.Code4] == PositionCode.Code7"));
    EXPECT_TRUE(truth("e.map[PositionCode.Code9] == PositionCode.Code2"));
    // Values 7, 2 and 64 against three sets.
    run("a, b, c = e:count_in_sets({[PositionCode.Code7] = true}, {}, "
        "{[PositionCode.Code2] = true, [PositionCode.Code7] = true, [PositionCode.Code64] = false})");
    // The first set contains 7, the second is empty, and the third contains 2 and 7. Its Code64
    // entry is false and does not count, so the digits are 1, 0 and 2.
    EXPECT_EQ(number("a * 100 + b * 10 + c"), 102);
    run("a, b, c = e:count_in_sets({}, {}, {})");
    EXPECT_EQ(number("a + b + c"), 0);
    EXPECT_FALSE(run_error("e:count_in_sets({}, {})").empty());

    // A new map each time; at most nine pairs, the empty key skipped, never fatal.
    run("big = {} for k = 1, 12 do big[k] = k end big[-1] = 3 e:set_map(big)");
    EXPECT_EQ(e->map.count, 9);
    EXPECT_TRUE(truth("e:map_to_table()[-1] == nil"));
    // A table with a pairs handler is walked through it.
    run(R"(
        proxy = setmetatable({}, {__pairs = function(t)
            local items = {[11] = 5, [12] = 6}
            return next, items, nil
        end})
        e:set_map(proxy)
    )");
    // The proxy table is empty in itself, so two pairs can only have come from its __pairs
    // handler.
    EXPECT_EQ(e->map.count, 2);
    EXPECT_EQ(number("e:map_to_table()[12]"), 6);
    EXPECT_FALSE(run_error("e:set_map{[1] = 'x'}").empty());
}

// Slots are numbered from 1 to 9 and may have gaps. to_list skips the gaps, so slots 1 and 3
// become list items 1 and 2.
TEST_F(PairValueScript, FielderSlots) {
    run("f = OptionalInt8Array9() f:set_entity(1, 4) f:set_entity(3, 7)");
    EXPECT_TRUE(truth("#f:to_list() == 2 and f:to_list()[1] == 4 and f:to_list()[2] == 7"));
    EXPECT_FALSE(truth("f:is_ready()"));
    // Replacing nil fills the first empty slot, which is 2. With slots 1 to 3 filled, the object
    // is ready.
    run("f:replace(nil, 5)");
    EXPECT_TRUE(truth("f:is_ready()"));
    EXPECT_EQ(number("f:entity(2)"), 5);
    // Replacing without a new value clears the slot. A negative entity also means empty, and 300
    // is cut to one byte, 300 - 256 = 44.
    run("f:replace(5) f:set_entity(1, -3) f:set_entity(3, 300)");
    EXPECT_TRUE(truth("f:entity(1) == nil and f:entity(2) == nil"));
    EXPECT_EQ(number("f:entity(3)"), 44);
    EXPECT_TRUE(truth("f:entity(0) == nil and f:entity(10) == nil"));
    // Reading a slot outside the range gives nil, but writing one raises an error.
    EXPECT_FALSE(run_error("f:set_entity(10, 1)").empty());
}

// Checks the script names against the native fields: band is hand, mode is kind and option_a is
// spare.
TEST_F(PairValueScript, FieldSettingDefaultsNameAndTags) {
    run("s = FieldSetting()");
    EXPECT_TRUE(truth("s.name == '' and s:tag_count() == 0 and s.band == BattingHand.Hand0"));
    EXPECT_TRUE(truth("s.mode == PresetChoice5A.Choice3 and s.option_a == false and s.option_b == true"));
    EXPECT_TRUE(truth("s:lookup(1) == PositionCode.Code0 and s:lookup(9) == PositionCode.Code0"));
    EXPECT_EQ(number("FieldSetting.max_name_length"), 24);

    run("s.name = string.rep('n', 30)");
    // Thirty characters are cut to the first 24, and the byte after them holds the terminating
    // zero.
    EXPECT_EQ(text("s.name"), std::string(24, 'n'));
    EXPECT_EQ(native<FieldSetting>("s", g_field_setting_class)->name[24], 0);
    EXPECT_FALSE(run_error("s.name = {}").empty());
    // A value of the wrong type raises an error before the old name is touched.
    EXPECT_EQ(text("s.name"), std::string(24, 'n'));

    // Without tags, first_tag still answers Category0, the same as when that tag is set. Only
    // tag_count tells the two apart.
    EXPECT_EQ(number("s:first_tag() == FieldCategory.Category0 and 1 or 0"), 1);
    run("s:add_tag(FieldCategory.Category0)");
    EXPECT_TRUE(truth("s:first_tag() == FieldCategory.Category0 and s:tag_count() == 1"));
    run("s:remove_tag(0) s:add_tag(1) s:add_tag(FieldCategory.Category5) s:set_only_tag(3)");
    // set_only_tag(3) removes tags 1 and 5 and leaves bit 3, which is 8.
    EXPECT_EQ(native<FieldSetting>("s", g_field_setting_class)->categories, 8u);
    EXPECT_TRUE(truth("s:has_tag(3) and not s:has_tag(1) and s:has_tag(35)"));  // modulo 32

    run("s.band = BattingHand.Hand1 s.mode = 0 s.option_a = true");
    const FieldSetting* n = native<FieldSetting>("s", g_field_setting_class);
    EXPECT_EQ(n->hand, 1);
    EXPECT_EQ(n->kind, 0);
    EXPECT_EQ(n->spare, 1);
    EXPECT_FALSE(run_error("s.band = 2").empty());
    EXPECT_FALSE(run_error("s.mode = 5").empty());
}

// Code 30 sits in slots 4 and 7, and index_of returns the lower one.
TEST_F(PairValueScript, FieldSettingSlotsAndSets) {
    run("s = FieldSetting() for p = 1, 9 do s:store(p, p) end s:store(4, 30) s:store(7, PositionCode.Code30)");
    EXPECT_EQ(number("s:index_of(30)"), 4);
    EXPECT_TRUE(truth("s:contains(PositionCode.Code30) and not s:contains(31)"));
    EXPECT_TRUE(truth("s:index_of(31) == nil"));
    EXPECT_TRUE(truth("s:lookup(10) == nil and s:lookup(0) == nil"));
    // Storing to slot 0 or 10 is ignored without an error, so code 5 is still found in slot 5. A
    // code of 65, by contrast, raises one.
    run("s:store(0, 5) s:store(10, 5)");
    EXPECT_EQ(number("s:index_of(5)"), 5);
    EXPECT_FALSE(run_error("s:store(1, 65)").empty());

    run("n, sum = 0, 0 for i, code in s:slots() do n = n + 1 sum = sum + i end");
    // Nine steps give 900, and the slot numbers 1 to 9 add up to 45.
    EXPECT_EQ(number("n * 100 + sum"), 945);
    EXPECT_TRUE(truth("#s.slot_list == 9 and s.slot_list[4] == PositionCode.Code30"));

    // Slots 1 2 3 30 5 6 30 8 9 against the three class sets: counted second, third, first.
    run(R"(Enum65SetConfig.init{class0 = {[PositionCode.Code1] = true},
                                class1 = {[PositionCode.Code30] = true, [PositionCode.Code2] = true},
                                class2 = {[9] = true, [8] = true, [PositionCode.Code5] = true}})");
    run("b, c, a = s:count_in_sets()");
    // Class 1 counts code 2 once and code 30 for both of its slots, giving 3. Class 2 counts 5, 8
    // and 9, also 3, and class 0 has only code 1.
    EXPECT_EQ(number("b * 100 + c * 10 + a"), 331);

    run("t = FieldSetting() t:copy(s)");
    EXPECT_EQ(number("t:index_of(30)"), 4);
    run("u = FieldSetting() u:set(t)");
    EXPECT_TRUE(truth("u.slot_list[7] == PositionCode.Code30"));
}

// Both calls rebuild all three masks: a class missing from the table becomes 0 instead of keeping
// its old bits. An entry with the value false sets no bit.
TEST_F(PairValueScript, ClassSetsFromTables) {
    // Fills class 1 beforehand so that the 0 after init proves it was cleared.
    g_position_class_masks[1] = 0xFF;
    run("Enum65SetConfig.init{class0 = {[PositionCode.Code5] = true, [PositionCode.Code9] = false}}");
    EXPECT_EQ(g_position_class_masks[0], 1ull << 5);
    EXPECT_EQ(g_position_class_masks[1], 0u);
    EXPECT_EQ(g_position_class_masks[2], 0u);
    run("FieldPositions.set_classes{class2 = {[63] = true}}");
    // A plain integer key is used directly as the code, so 63 sets the highest bit of the mask.
    EXPECT_EQ(g_position_class_masks[2], 1ull << 63);
    EXPECT_EQ(g_position_class_masks[0], 0u);
    EXPECT_FALSE(run_error("Enum65SetConfig.init{class1 = 4}").empty());
    EXPECT_FALSE(run_error("Enum65SetConfig.init(4)").empty());
}
