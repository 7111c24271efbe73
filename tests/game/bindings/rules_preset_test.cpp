/*
 * Checks a rules preset as a plain record, as a saved blob and as a Lua object. The record tests
 * cover the defaults, an assignment that copies more than it compares, the code and index that
 * follow the rules' code list, and the seed taken from the clock. The schema tests save one
 * sample, then drop, retype or widen members or swap the byte order, and load the result into
 * presets holding other values to show what was read, defaulted or kept. The script tests reach
 * the same members and methods through the Lua fixture.
 */
#include "game/bindings/rules_preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/records/nested_members.h"
#include "geometry/random.h"
#include "host/testing/thread_control.h"
#include "script/binding/perf_time_base.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

namespace {

using blob_test::Edit;
constexpr const char* kRoot = "RulesPreset";

// The bytes after the rules, where every field of a preset lies.
bool same_tail(const RulesPreset& a, const RulesPreset& b) {
    // The comparison is bytewise and includes padding, and it needs the rules to be the first part
    // of the preset. The rules themselves are left to equals or to checks on their members.
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + sizeof(MatchRules),
                       reinterpret_cast<const uint8_t*>(&b) + sizeof(MatchRules),
                       sizeof(RulesPreset) - sizeof(MatchRules)) == 0;
}

TEST(RulesPreset, Defaults) {
    const RulesPreset p;
    EXPECT_EQ(p.id_1, 0xFFFFFFFFu);
    EXPECT_EQ(p.id_2, 0xFFFFFFFFu);
    EXPECT_EQ(p.code_index, 0);
    EXPECT_EQ(std::string(p.text_g1), RulesPreset::kDefaultText);
    EXPECT_EQ(std::string(p.text_g2), RulesPreset::kDefaultText);
    // The two arrays pair members and expected values by position, so a new member must go into
    // both at the same place; a mismatch does not say which member differs.
    const uint8_t pairs[] = {p.pref_a1, p.pref_a2, p.pref_b1, p.pref_b2, p.pref_c1, p.pref_c2, p.pref_d1,
                             p.pref_d2, p.pref_e1, p.pref_e2, p.code67_n, p.code67_s, p.choice_s};
    const uint8_t want_pairs[] = {3, 3, 0, 0, 0, 0, 2, 2, 1, 1, 0, 1, 0};
    EXPECT_EQ(std::memcmp(pairs, want_pairs, sizeof pairs), 0);
    const uint8_t tail[] = {p.choice_t, p.choice_r, p.choice_c, p.value_u1, p.code, p.option_o, p.choice_a1,
                            p.choice_i, p.choice_b, p.choice_g, p.flag_1,   p.flag_2, p.flag_3,   p.flag_4,
                            p.flag_5,   p.value_u2};
    const uint8_t want_tail[] = {1, 2, 4, 2, 26, 1, 29, 1, 0, 0, 0, 1, 1, 0, 1, 3};
    EXPECT_EQ(std::memcmp(tail, want_tail, sizeof tail), 0);
    EXPECT_EQ(p.entries.count, 0);
    EXPECT_EQ(p.entries.capacity, 5);
    EXPECT_EQ(p.date.year, 2077);
    EXPECT_EQ(p.date.hour, 12);
    // The constructor already stamps an identifier of up to 32 characters, with the terminator at
    // index 32 at the latest.
    EXPECT_NE(p.match_uid[0], 0);
    EXPECT_EQ(p.match_uid[32], 0);
    // The default code selects the rules' one code.
    EXPECT_EQ(p.rules.codes.count, 1);
}

TEST(RulesPreset, AssignReportsComparedDifferencesAndAlwaysCopies) {
    RulesPreset a, b;
    // Two new presets differ only in uncompared fields.
    EXPECT_FALSE(a.assign(b));
    // False means no compared difference, not that nothing was written: identifier and seed were
    // copied all the same.
    EXPECT_EQ(std::strcmp(a.match_uid, b.match_uid), 0);
    EXPECT_EQ(a.match_seed, b.match_seed);

    struct Case {
        const char* what;
        void (*change)(RulesPreset&);
        bool differs;
    };
    // Rows marked false are members that assign copies without reporting. The text_g1 row cuts the
    // default after three characters, so a comparison that stopped at the end of the shorter text
    // would miss it.
    const Case cases[] = {
        {"date", [](RulesPreset& p) { p.date.year = 1999; }, false},
        {"option_c", [](RulesPreset& p) { p.option_c = 3; }, false},
        {"option_o", [](RulesPreset& p) { p.option_o = 3; }, false},
        {"option_s", [](RulesPreset& p) { p.option_s = 3; }, false},
        {"choice_s", [](RulesPreset& p) { p.choice_s = 2; }, false},
        {"entries", [](RulesPreset& p) { p.entries.count = 2; }, false},
        {"text_g1 prefix", [](RulesPreset& p) { p.text_g1[3] = 0; }, true},
        {"text_g2", [](RulesPreset& p) { p.text_g2[0] = 'X'; }, true},
        {"pref_e2", [](RulesPreset& p) { p.pref_e2 = 2; }, true},
        {"value_u2", [](RulesPreset& p) { p.value_u2 = 9; }, true},
        {"flag_5", [](RulesPreset& p) { p.flag_5 = 0; }, true},
        {"id_2", [](RulesPreset& p) { p.id_2 = 7; }, true},
        {"code67_s", [](RulesPreset& p) { p.code67_s = 60; }, true},
        {"rules", [](RulesPreset& p) { p.rules.wickets = 3; }, true},
        {"option_l", [](RulesPreset& p) { p.option_l = 1; }, true},
        {"code_index", [](RulesPreset& p) { p.code_index = 1; }, true},
        {"choice_a1", [](RulesPreset& p) { p.choice_a1 = 1; }, true},
        {"flag_2", [](RulesPreset& p) { p.flag_2 = 0; }, true},
    };
    for (const Case& c : cases) {
        RulesPreset dst, src;
        c.change(src);
        EXPECT_EQ(dst.assign(src), c.differs) << c.what;
        EXPECT_TRUE(same_tail(dst, src)) << c.what;
        EXPECT_TRUE(dst.rules.equals(src.rules)) << c.what;
    }
}

TEST(RulesPreset, CodeSelection) {
    RulesPreset p;
    // A code not in the list: the code is taken, the index kept.
    p.code_index = 0;
    p.select_code(40);
    EXPECT_EQ(p.code, 40);
    EXPECT_EQ(p.code_index, 0);
    // With duplicates the last matching position wins.
    MatchRules rules;
    rules.add_code();
    rules.add_code();
    ASSERT_EQ(rules.codes.count, 3);
    // The key is written through the first byte of the code record, so this relies on the key
    // lying at offset 0.
    auto key = [&](int i) -> uint8_t& { return reinterpret_cast<uint8_t*>(&rules.codes.codes[i])[0]; };
    key(0) = 5, key(1) = 9, key(2) = 9;
    p.rules.assign(rules);
    p.select_code(9);
    EXPECT_EQ(p.code_index, 2);
    // assign_rules keeps a code the new list holds (its first position) ...
    p.assign_rules(rules);
    EXPECT_EQ(p.code, 9);
    // For the list 5, 9, 9 select_code gave index 2 and this gives 1, so with duplicates the index
    // can move while the code stays.
    EXPECT_EQ(p.code_index, 1);
    // ... and falls back to the first code when the list lacks it.
    key(1) = key(2) = 11;
    p.assign_rules(rules);
    EXPECT_EQ(p.code, 5);
    EXPECT_EQ(p.code_index, 0);
    // An empty code list keeps code and index.
    rules.codes.count = 0;
    p.code = 12;
    p.code_index = 2;
    // There is no first code to fall back to. Index 2 survives although the list has no entries,
    // so a reader of code_index cannot take it for a valid position.
    p.assign_rules(rules);
    EXPECT_EQ(p.code, 12);
    EXPECT_EQ(p.code_index, 2);
}

TEST(RulesPreset, CodeFromNumberCountsHalfSteps) {
    // The whole part is cut towards zero and doubled, and a fraction of at least 0.5 adds one:
    // 13.75 gives 2 * 13 + 1 = 27. A negative number has a negative fraction, which adds nothing,
    // so -2.75 gives 2 * -2 = -4, not the -5 that cutting -5.5 would give.
    const struct {
        float x;
        int32_t code;
    } cases[] = {{13.0f, 26}, {13.75f, 27}, {13.5f, 27}, {13.49f, 26}, {0.0f, 0}, {-2.0f, -4}, {-2.75f, -4}};
    for (const auto& c : cases) EXPECT_EQ(RulesPreset::code_from_number(c.x), c.code) << c.x;
    EXPECT_EQ(RulesPreset::code_from_number(std::nanf("")), 0);
    // The whole part is held at 1073741823, so that its double, 2147483646, still fits an int32_t.
    EXPECT_EQ(RulesPreset::code_from_number(1e30f), 2 * 1073741823);
    EXPECT_EQ(RulesPreset::code_number(27), 13.5f);
}

TEST(RulesPreset, RestampGivesANewIdentifier) {
    RulesPreset p;
    const std::string before = p.match_uid;
    p.restamp();
    EXPECT_LE(std::strlen(p.match_uid), 32u);
    EXPECT_NE(before, std::string(p.match_uid));
}

TEST(RulesPreset, RestampSeedsFromMicrosecondsSinceTheCounterBase) {
    const PerfTimeBase base = perf_time_base();
    ASSERT_GT(base.frequency, 0);
    EXPECT_EQ(perf_time_base().start, base.start);  // recorded once
    // 2.5 s past the base at 10^7 ticks a second is 2,500,000 us; 500 s is 500,000,000 us; past
    // 4,294.967296 s the 32-bit product wraps: 5,000 s gives 5,000,000,000 - 2^32 = 705,032,704.
    const struct {
        // Ticks past the base, and the microseconds they should make; 7 ticks are 0.7 us and drop
        // to 0.
        int64_t after;
        int32_t micros;
    } cases[] = {{25000000, 2500000}, {5000000000, 500000000}, {50000000000, 705032704}, {7, 0}};
    for (const auto& c : cases) {
        // The virtual clock is set before the stamp and the real one is restored before the check,
        // so a row does not leave a false time to later code.
        host::testing::use_virtual_clock(base.start + c.after);
        RulesPreset p;
        p.restamp();
        host::testing::use_real_clock();
        EXPECT_EQ(p.match_seed, lcg31_step(c.micros)) << c.after;
    }
    // A counter behind the base counts from the base added (a wrapped counter).
    EXPECT_EQ(perf_elapsed_ticks(5, PerfTimeBase{100, 10}), 105);
    EXPECT_EQ(perf_elapsed_ticks(100, PerfTimeBase{100, 10}), 0);
    EXPECT_EQ(perf_elapsed_ticks(130, PerfTimeBase{100, 10}), 30);
}

// ---- saved form --------------------------------------------------------------------------------

RulesPreset sample() {
    // Gives members values that the constructor does not, such as 5 for 3 in pref_a1 and 7 for 3
    // in value_u2, so that a member missed in saving or loading shows up with its default.
    RulesPreset p;
    std::strcpy(p.text_g1, "first text");
    // The 31 letters are the longest text that fits. The byte after them is not written here and
    // must still be zero from construction.
    std::memset(p.text_g2, 'z', 31);
    p.pref_a1 = 5, p.pref_b2 = 2, p.pref_e1 = 0;
    // The four bytes of an identifier differ, so an unswapped load would show: 0x01020304 would
    // read as 0x04030201.
    p.id_1 = 0x01020304u, p.id_2 = 0xA0B0C0D0u;
    p.code67_n = 66, p.code67_s = 12, p.choice_s = 2, p.choice_i = 2, p.value_u2 = 7;
    p.code_index = 0;
    p.date = PackedDate{1987, 6, 5, 4, 3};
    p.choice_b = 6, p.choice_f = 0, p.choice_g = 1, p.choice_a2 = 13, p.choice_w = 1;
    p.flag_3 = 0, p.flag_4 = 1, p.choice_e = 0, p.flag_5 = 0;
    p.entries.count = 2;
    p.entries.days[0].start_hour = 6;
    p.entries.days[1].length = 9;
    p.choice_t = 3, p.choice_r = 1, p.choice_c = 7, p.choice_r2 = 0, p.value_u1 = 250, p.choice_a1 = 17;
    p.match_seed = -123456789;
    p.flag_1 = 1, p.flag_2 = 0;
    p.rules.wickets = 6;
    p.rules.set_name("Preset rules");
    return p;
}

TEST(RulesPresetSchema, RoundTripsInEitherByteOrder) {
    const RulesPreset src = sample();
    const auto native = blob_test::save(rules_preset_schema::kType, &src);
    ASSERT_FALSE(native.empty());
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        RulesPreset back;
        // Unsaved fields keep their values.
        back.option_c = 2, back.option_o = 3, back.option_l = 4, back.option_s = 1;
        ASSERT_EQ(blob_test::load(rules_preset_schema::kType, &back, bytes).status, SchemaLoadStatus::Loaded);
        EXPECT_TRUE(back.rules.equals(src.rules));
        EXPECT_EQ(back.option_c, 2);
        EXPECT_EQ(back.option_o, 3);
        // These four are not in the saved form, so they are made equal by hand; otherwise the byte
        // comparison would fail on them.
        back.option_c = src.option_c, back.option_o = src.option_o, back.option_l = src.option_l,
        back.option_s = src.option_s;
        EXPECT_TRUE(same_tail(back, src));
    }
}

TEST(RulesPresetSchema, MissingMembersTakeTheirReadDefaults) {
    RulesPreset src = sample();
    const auto native = blob_test::save(rules_preset_schema::kType, &src);
    std::vector<Edit> drops;
    // These are the stored names: choice_b is saved as saved_choice_b.
    for (const char* m : {"text_g1", "pref_a1", "pref_d2", "id_1", "id_2", "code67_n", "choice_g", "value_u2",
                          "code_index", "code", "date", "saved_choice_b", "flag_3", "flag_4", "entries", "choice_c",
                          "choice_a1", "match_seed", "match_uid", "flag_1", "flag_2", "match_rules"})
        drops.push_back({kRoot, m, true});
    for (bool big : {false, true}) {
        RulesPreset back;
        // Values set before loading separate the two outcomes for a missing member: id_2 still
        // holds 44 if it is kept, while code_index goes from 3 to its read default 0.
        back.id_2 = 44, back.code67_n = 33, back.match_seed = 55, back.flag_1 = 1, back.flag_2 = 0;
        back.entries.count = 1, back.code_index = 3, back.rules.wickets = 2, back.choice_b = 5;
        back.flag_3 = 0, back.flag_4 = 1;
        blob_test::load(rules_preset_schema::kType, &back, blob_test::reshape(native, kRoot, drops, big));
        EXPECT_EQ(back.text_g1[0], 0);
        EXPECT_EQ(back.pref_a1, 3);
        EXPECT_EQ(back.pref_d2, 2);
        EXPECT_EQ(back.id_1, RulesPreset::kIdReadDefault);
        // A missing id_2 keeps its value although a missing id_1 takes a default; code67_n,
        // entries, match_seed, flag_1, flag_2 and the rules are kept likewise.
        EXPECT_EQ(back.id_2, 44u);
        EXPECT_EQ(back.code67_n, 33);
        EXPECT_EQ(back.choice_g, 1);  // not the constructor's 0
        EXPECT_EQ(back.value_u2, 5);  // not the constructor's 3
        EXPECT_EQ(back.code_index, 0);
        EXPECT_EQ(back.code, 26);
        EXPECT_EQ(back.date.year, 2077);
        EXPECT_EQ(back.date.hour, 12);
        EXPECT_EQ(back.choice_b, 0);
        EXPECT_EQ(back.flag_3, 1);
        EXPECT_EQ(back.flag_4, 0);
        EXPECT_EQ(back.entries.count, 1);
        EXPECT_EQ(back.choice_c, 4);
        EXPECT_EQ(back.choice_a1, 29);
        EXPECT_EQ(back.match_seed, 55);
        EXPECT_EQ(back.match_uid[0], 0);
        EXPECT_EQ(back.flag_1, 1);
        EXPECT_EQ(back.flag_2, 0);
        EXPECT_EQ(back.rules.wickets, 2);
        // Stored members still load.
        EXPECT_EQ(back.pref_b2, 2);
        EXPECT_EQ(back.code67_s, 12);
        EXPECT_EQ(std::string(back.text_g2), std::string(31, 'z'));
    }
}

TEST(RulesPresetSchema, StoredWidthsAndLongTexts) {
    const RulesPreset src = sample();
    const auto native = blob_test::save(rules_preset_schema::kType, &src);
    // A choice stored in two bytes (uint16 built-in), in either byte order.
    for (bool big : {false, true}) {
        RulesPreset back;
        blob_test::load(rules_preset_schema::kType, &back,
                        blob_test::reshape(native, kRoot, {{kRoot, "pref_a1", false, 65005, 0}}, big));
        // The two bytes are 05 00 or 00 05 by byte order, so reading the first alone would give 0
        // in big order.
        EXPECT_EQ(back.pref_a1, 5);
    }
    // A 40-character identifier reads its first 32 characters and a terminator.
    auto wide = blob_test::reshape(native, kRoot, {{kRoot, "match_uid", false, 0, 40}});
    const long at = blob_test::root_field_pos(wide, kRoot, "match_uid");
    ASSERT_GT(at, 0);
    for (int i = 0; i < 40; ++i) wide[size_t(at + i)] = uint8_t('a' + i % 26);
    RulesPreset back;
    blob_test::load(rules_preset_schema::kType, &back, wide);
    EXPECT_EQ(std::strlen(back.match_uid), 32u);
    EXPECT_EQ(std::string(back.match_uid, 3), "abc");
    EXPECT_EQ(back.match_uid[31], 'a' + 31 % 26);
}

TEST(RulesPresetSchema, DeclaresOnceAndALayoutlessBlobChangesNothing) {
    RecordDatabase db;
    db.init();
    RecordLayout* first = RulesPreset::declare_schema(db);
    ASSERT_NE(first, nullptr);
    // Size and field count are taken before the second declaration, since it returns the same
    // layout and would change it in place if it added fields.
    const uint32_t size = first->size;
    const auto fields = first->field_count();
    EXPECT_EQ(fields, 43);
    EXPECT_EQ(RulesPreset::declare_schema(db), first);
    EXPECT_EQ(first->field_count(), fields);
    EXPECT_EQ(first->size, size);
    db.destroy();

    const RulesPreset src = sample();
    const auto native = blob_test::save(rules_preset_schema::kType, &src);
    RulesPreset untouched;
    untouched.rules.wickets = 1;
    const RulesPreset before = [&] {
        // The copy is made with assign because that also copies the identifier, which a second new
        // preset would not share.
        RulesPreset c;
        c.assign(untouched);
        return c;
    }();
    // The real read function is passed under a name the blob has no layout for, so NoLayout must
    // be decided before reading starts.
    EXPECT_EQ(blob_test::load(SchemaRecordType{"Other", nullptr, nullptr, rules_preset_schema::kType.read},
                              &untouched, native)
                  .status,
              SchemaLoadStatus::NoLayout);
    EXPECT_TRUE(same_tail(untouched, before));
    EXPECT_EQ(untouched.rules.wickets, 1);
}

// ---- scripts -----------------------------------------------------------------------------------

class RulesPresetScript : public ScriptFixture {};

TEST_F(RulesPresetScript, MembersAndReadOnlyEntries) {
    run("p = RulesPreset()");
    EXPECT_EQ(number("p.selected_index"), 1);
    EXPECT_TRUE(truth("p.code == RulesCodeKey.Key26"));
    // Assigning the code or its index raises; scripts go through select_code and set_rules, which
    // settle the two together.
    EXPECT_FALSE(truth("pcall(function() p.code = RulesCodeKey.Key1 end)"));
    EXPECT_FALSE(truth("pcall(function() p.selected_index = 3 end)"));
    EXPECT_EQ(number("p.selected_index"), 1);
    run("p.match_uid = string.rep('u', 40) p.text_g1 = string.rep('t', 32)");
    // Longer strings are cut, not refused: 40 characters to 32 and 32 to 31.
    EXPECT_EQ(number("#p.match_uid"), 32);
    EXPECT_EQ(number("#p.text_g1"), 31);
    EXPECT_TRUE(truth("p.pref_a1 == PresetChoice6.Choice3"));
    run("p.pref_a1 = PresetChoice6.Choice5 p.code67_n = Enum67.Code66 p.id_1 = 4000000000 p.flag_3 = false");
    EXPECT_TRUE(truth("p.pref_a1 == PresetChoice6.Choice5"));
    EXPECT_TRUE(truth("p.code67_n == Enum67.Code66"));
    // 4000000000 exceeds the signed 32-bit limit 2147483647, so a signed conversion would not
    // return it.
    EXPECT_EQ(number("p.id_1"), 4000000000.0);
    EXPECT_FALSE(truth("p.flag_3"));
    // An enumeration member takes only its own enumeration's values.
    EXPECT_FALSE(truth("pcall(function() p.pref_a1 = PresetChoice4.Choice1 end)"));
    EXPECT_EQ(number("p.date.year"), 2077);
    EXPECT_EQ(number("p.entries.count"), 0);
}

TEST_F(RulesPresetScript, SetCopiesAndReportsDifferences) {
    run("a = RulesPreset() b = RulesPreset()");
    EXPECT_FALSE(truth("a:set(b)"));
    EXPECT_TRUE(truth("a.match_uid == b.match_uid"));
    run("b.value_u2 = 9");
    EXPECT_TRUE(truth("a:set(b)"));
    EXPECT_EQ(number("a.value_u2"), 9);
    EXPECT_FALSE(truth("pcall(function() a:set(MatchRules()) end)"));
    run("r = MatchRules() a:set_rules(r) a:select_code(RulesCodeKey.Key40)");
    EXPECT_TRUE(truth("a.code == RulesCodeKey.Key40"));
    // Key40 is not in the list, so the code changes while the index stays.
    EXPECT_EQ(number("a.selected_index"), 1);
    EXPECT_EQ(number("a:rules().wickets"), number("a:match_rules().wickets"));
}

TEST_F(RulesPresetScript, CodeConvertersAndHolder) {
    EXPECT_TRUE(truth("RulesPreset.code_from_number(13.0) == RulesCodeKey.Key26"));
    EXPECT_EQ(number("RulesPreset.code_number(RulesCodeKey.Key27)"), 13.5);
    // 26 half steps are 13, written without a decimal point; 27 are 13.5.
    EXPECT_EQ(text("RulesPreset.code_text(RulesCodeKey.Key26)"), "13");
    run("h = RulesPresetHolder()");
    EXPECT_GT(number("#h.preset.match_uid"), 0);
    EXPECT_EQ(number("h.preset.value_u2"), 3);
    run("h.preset.value_u2 = 4");
    // The second read goes through the holder again, so 4 shows that h.preset refers to the
    // holder's own preset, not a copy.
    EXPECT_EQ(number("h.preset.value_u2"), 4);
}

TEST_F(RulesPresetScript, EnumerationDefaultsAndCounts) {
    struct Case {
        const char* name;
        int count;
        int default_value;  // -1: none
    } cases[] = {{"PresetChoice6", 6, 3},  {"PresetChoice4", 4, 2},       {"PresetChoice3C", 3, 1},
                 {"PresetChoice5C", 5, 0}, {"PresetChoice8", 8, 0},       {"ChoiceList30", 30, 0},
                 {"ChoiceList16", 16, 0},  {"PresetEmptyChoice", 0, -1},  {"FixedTextEnum", 0, -1}};
    for (const Case& c : cases) {
        const std::string e = c.name;
        EXPECT_EQ(number(e + ".__count"), c.count) << e;
        if (c.default_value < 0) {
            EXPECT_TRUE(truth(e + ".__default == nil")) << e;
        } else {
            EXPECT_TRUE(truth(e + ".__default == " + e + ".Choice" + std::to_string(c.default_value))) << e;
        }
    }
    // The enumeration has no values, so no argument converts: its text function raises.
    EXPECT_EQ(text("type(FixedTextEnum.text)"), "function");
    EXPECT_FALSE(truth("pcall(FixedTextEnum.text, nil)"));
    // Values with the same name in different enumerations are unequal, though name_of gives the
    // same text for both.
    EXPECT_TRUE(truth("QuadChoiceB.Choice2 ~= QuadChoiceC.Choice2"));
    EXPECT_EQ(text("QuadChoiceB.name_of(QuadChoiceB.Choice2)"), "Choice2");
    EXPECT_EQ(text("QuadChoiceC.name_of(QuadChoiceC.Choice2)"), "Choice2");
}

}  // namespace
