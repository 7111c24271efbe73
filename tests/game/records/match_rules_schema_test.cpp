/*
 * Checks how MatchRules are written to a blob and read back. The usual path saves sample, rewrites
 * the blob with reshape to drop, widen or narrow fields or to swap the byte order, and loads it
 * into rules whose values were chosen beforehand. The expectations record the reader's rules for
 * each kind of gap: some fields fall to zero, some to another default, some keep the target's
 * value and texts are cleared. Counts, long texts and shortened blobs are tested by editing the
 * bytes directly.
 */
#include "game/records/match_rules_schema.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;
using records_test::kU16;
using records_test::kU32;
using records_test::kU8;
using records_test::kS64;
constexpr const char* kRoot = "MatchRules";

// Rules with every member away from its construction value.
MatchRules sample() {
    MatchRules r;
    r.id = 0x01020304;
    r.set_name("Sample rules");
    r.set_short_name("Smp");
    // New rules already hold one code at index 0, so these two calls create indices 1 and 2, which
    // are then changed. Without them find_code would have nothing to return for those indices.
    r.add_code();
    r.add_code();
    r.find_code(1)->attr1 = 5;
    r.find_code(2)->attr6 = 9;
    r.periods[0] = {{4}, {2}, {3}, {12}, 10};
    // 300 and 0x1234 need two bytes, so byte swapping and narrowing show: 0x1234 kept in one byte
    // becomes 0x34.
    r.periods[3] = {{7}, {1}, {300}, {0x1234}, 2};
    r.over_limits[0] = {50, 49};
    r.over_limits[1] = {0x0102, 7};
    r.day_parts[0] = {60, 11};
    r.day_parts[1] = {40, 0};
    r.word1 = 0x0A0B;
    r.word2 = 0x1122;
    r.word3 = 0x3344;
    r.byte0 = 17;
    r.choice1 = 2;
    r.choice2 = 0;
    r.innings_per_side = 2;
    r.wickets = 8;
    r.byte1 = r.byte2 = r.byte3 = r.byte4 = 33;
    r.period_count = 3;
    r.innings_mode = 1;
    r.choice3 = 11;
    // Has to be a multiple of ten, because loading rounds this member to tens; 73 would come back
    // as 70 and spoil the round trip.
    r.byte5 = 70;
    r.byte6 = r.byte7 = r.byte8 = 44;
    r.days = 5;
    r.balls_per_over = 8;
    r.byte9 = r.byte10 = 55;
    r.overs_per_day = 90;
    r.keep_name = r.refresh_name = 1;
    r.flag1 = 0;
    r.flag2 = r.flag3 = r.flag4 = r.flag5 = r.flag6 = r.flag7 = r.flag8 = r.flag9 = r.flag10 = 1;
    r.format = 2;
    return r;
}

void expect_same(const MatchRules& a, const MatchRules& b) {
    EXPECT_TRUE(a.equals(b));
    // equals leaves five settings out; the saved form keeps them too.
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.byte9, b.byte9);
    EXPECT_EQ(a.byte10, b.byte10);
    EXPECT_EQ(a.flag8, b.flag8);
    EXPECT_EQ(a.flag9, b.flag9);
    // Covers the members without a check of their own, and also the bytes behind the terminators
    // of both names, so the load must leave the same bytes there as the setters do.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(MatchRules)), 0);
}

TEST(MatchRulesSchema, RoundTripsInEitherByteOrder) {
    const MatchRules src = sample();
    const std::vector<uint8_t> native = blob_test::save(match_rules_schema::kType, &src);
    ASSERT_FALSE(native.empty());
    // The engine's blob, the test writer's copy of it in the same order, and the other order.
    const std::vector<uint8_t> blobs[] = {native, blob_test::reshape(native, kRoot, {}),
                                          blob_test::other_order(native, kRoot)};
    // Confirms that the swapped blob really differs. It is compared with the copy made by the same
    // test writer, so the byte order accounts for the difference.
    EXPECT_NE(blobs[2], blobs[1]);
    for (const auto& bytes : blobs) {
        MatchRules back;
        EXPECT_EQ(blob_test::load(match_rules_schema::kType, &back, bytes).status, SchemaLoadStatus::Loaded);
        expect_same(back, src);
    }
}

TEST(MatchRulesSchema, MissingFieldsTakeTheirDefaults) {
    const MatchRules src = sample();
    // Edits use the stored names, which differ from the member names in places, such as
    // oversPerDay for overs_per_day and mFormat for format.
    std::vector<Edit> drops;
    for (const char* f : {"wickets", "days", "oversPerDay", "ballsPerOver", "word3", "flag6", "flag7", "flag9",
                          "mFormat", "mByte0", "word2", "mChoice1", "id", "mName"}) {
        drops.push_back({kRoot, f, true});
    }
    for (bool big : {false, true}) {
        const auto bytes = blob_test::reshape(blob_test::save(match_rules_schema::kType, &src), kRoot, drops, big);
        MatchRules back;
        // Presets for the members that have no default of their own. They differ from the sample's
        // values, so it can be seen whether the target's value was kept, replaced or cleared.
        back.byte0 = 99;
        back.id = 77;
        back.set_name("kept?");
        blob_test::load(match_rules_schema::kType, &back, bytes);
        EXPECT_EQ(back.wickets, 0);
        EXPECT_EQ(back.days, 0);
        EXPECT_EQ(back.overs_per_day, 0);
        EXPECT_EQ(back.balls_per_over, 0);
        // These defaults are neither zero nor what the sample held: word3 was 0x3344 and returns
        // as 570, and format was 2 and returns as 4.
        EXPECT_EQ(back.word3, 570);
        EXPECT_EQ(back.word2, 80);
        EXPECT_EQ(back.choice1, 1);
        EXPECT_EQ(back.flag6, 1);
        EXPECT_EQ(back.flag7, 1);
        EXPECT_EQ(back.flag9, 1);
        EXPECT_EQ(back.format, 4);
        EXPECT_EQ(back.byte0, 99);   // kept
        EXPECT_EQ(back.id, 77);      // kept
        EXPECT_EQ(back.name[0], 0);  // cleared
        // What was stored still loads.
        EXPECT_EQ(back.flag10, 1);
        EXPECT_EQ(back.word1, 0x0A0B);
        EXPECT_EQ(back.over_limits[1].overs_first, 0x0102);
    }
}

TEST(MatchRulesSchema, MissingRulesLayoutChangesNothing) {
    const MatchRules src = sample();
    const auto bytes = blob_test::save(match_rules_schema::kType, &src);
    MatchRules back;
    const MatchRules fresh;
    // The blob holds a MatchRules layout, but this type asks for OtherRoot. The load must report
    // that and leave the target alone, which the byte comparison with fresh rules checks for all
    // members at once.
    EXPECT_EQ(blob_test::load(SchemaRecordType{"OtherRoot", nullptr, nullptr, match_rules_schema::read}, &back, bytes)
                  .status,
              SchemaLoadStatus::NoLayout);
    EXPECT_EQ(std::memcmp(&back, &fresh, sizeof back), 0);
}

TEST(MatchRulesSchema, Byte5RoundsToTens) {
    const struct {
        uint8_t stored, loaded;
    } cases[] = {{37, 40}, {34, 30}, {40, 40}, {23, 20}, {25, 30}, {251, 0}, {255, 0}, {0, 0}};
    for (const auto& c : cases) {
        MatchRules src;
        src.byte5 = c.stored;
        MatchRules back;
        blob_test::load(match_rules_schema::kType, &back, blob_test::save(match_rules_schema::kType, &src));
        EXPECT_EQ(back.byte5, c.loaded) << int(c.stored);
    }
}

TEST(MatchRulesSchema, StoredCodeCounts) {
    MatchRules src;
    // Three codes join the one that new rules hold, so the blob stores four.
    src.add_code();
    src.add_code();
    src.add_code();
    const auto native = blob_test::save(match_rules_schema::kType, &src);
    const long count_pos = blob_test::root_field_pos(native, kRoot, "codes_used");
    ASSERT_GT(count_pos, 0);
    const struct {
        uint16_t stored;
        int32_t loaded;
    } cases[] = {{0, 1}, {6, 4}, {2, 2}};
    for (const auto& c : cases) {
        auto bytes = native;
        // Writes the count as two little-endian bytes, which is the order of the native blob.
        bytes[count_pos] = uint8_t(c.stored);
        bytes[count_pos + 1] = 0;
        MatchRules back;
        blob_test::load(match_rules_schema::kType, &back, bytes);
        ASSERT_EQ(back.code_count(), c.loaded) << c.stored;
        if (c.stored == 0) {
            // With nothing stored the single code must equal the default code byte for byte.
            const RulesCode* code = back.find_code(0);
            EXPECT_EQ(std::memcmp(code, &kDefaultRulesCode, 7), 0);
        } else {
            for (int i = 0; i < c.loaded; ++i) EXPECT_EQ(back.find_code(i)->key, src.find_code(i)->key) << i;
        }
    }
    // Codes the target lacks are made from the default code before their stored bytes are read.
    auto missing_key = blob_test::reshape(native, kRoot, {{"RulesCode", "key", true}});
    MatchRules back;
    blob_test::load(match_rules_schema::kType, &back, missing_key);
    ASSERT_EQ(back.code_count(), 4);
    // The key is the dropped field, so 26 can come just from the default code used to create the
    // element.
    EXPECT_EQ(back.find_code(3)->key, 26);
    EXPECT_EQ(back.find_code(3)->flag, 1);
}

TEST(MatchRulesSchema, ElementFieldsMissing) {
    MatchRules src;
    src.day_parts[1] = {5, 6};
    src.over_limits[0] = {7, 8};
    src.periods[0].last_over = 9;
    const auto native = blob_test::save(match_rules_schema::kType, &src);
    const auto bytes = blob_test::reshape(
        native, kRoot,
        {{"DayPart", "aux", true}, {"OverLimitPair", "overs_second", true}, {"MatchRulesEntry", "entry_last", true}});
    MatchRules back;
    // Non-zero presets show that an absent field inside an array element is overwritten and not
    // kept: 50 and 44 both become 0. A missing aux is different and reads 10, in both day parts,
    // although the source held 6 in the second.
    back.over_limits[0].overs_second = 50;
    back.periods[0].last_over = 44;
    blob_test::load(match_rules_schema::kType, &back, bytes);
    EXPECT_EQ(back.day_parts[1].overs, 5);
    EXPECT_EQ(back.day_parts[1].aux, 10);
    EXPECT_EQ(back.day_parts[0].aux, 10);
    EXPECT_EQ(back.over_limits[0].overs_first, 7);
    EXPECT_EQ(back.over_limits[0].overs_second, 0);
    EXPECT_EQ(back.periods[0].last_over, 0);  // a missing 16-bit entry member reads 0
}

TEST(MatchRulesSchema, WidenedAndNarrowedFields) {
    const MatchRules src = sample();
    const auto native = blob_test::save(match_rules_schema::kType, &src);
    // Changes the stored width and leaves the in-memory type alone. Widened fields must return
    // their exact value, including the id kept in 64 bits; those narrowed to a byte, word2 and
    // entry_last, return their low eight bits.
    const std::vector<Edit> edits = {
        {kRoot, "wickets", false, kU32},    {kRoot, "word2", false, kU8},          {kRoot, "id", false, kS64},
        {kRoot, "flag5", false, kU16},      {kRoot, "mChoice3", false, kU32},      {"DayPart", "overs", false, kU16},
        {"OverLimitPair", "overs_first", false, kU32}, {"MatchRulesEntry", "entry_last", false, kU8},
    };
    for (bool big : {false, true}) {
        MatchRules back;
        blob_test::load(match_rules_schema::kType, &back, blob_test::reshape(native, kRoot, edits, big));
        EXPECT_EQ(back.wickets, 8);
        EXPECT_EQ(back.word2, 0x22);  // stored as a byte: only the low byte was kept
        EXPECT_EQ(back.id, 0x01020304);
        EXPECT_EQ(back.flag5, 1);
        EXPECT_EQ(back.choice3, 11);
        EXPECT_EQ(back.day_parts[0].overs, 60);
        EXPECT_EQ(back.over_limits[1].overs_first, 0x0102);
        EXPECT_EQ(back.periods[3].last_over, 0x34);
        EXPECT_EQ(back.word3, 0x3344);  // untouched neighbours stay in step
        EXPECT_EQ(back.format, 2);
    }
}

TEST(MatchRulesSchema, LongNameIsCut) {
    MatchRules src;
    const auto native = blob_test::save(match_rules_schema::kType, &src);
    // Enlarges both stored texts beyond the members that receive them, and the loops below fill
    // them with no terminator at all. The load must cut the name to 39 characters and the short
    // name to 15, leaving room for the terminator. The character at index 38 is 'a' + 12.
    auto bytes = blob_test::reshape(native, kRoot, {{kRoot, "mName", false, 0, 60}, {kRoot, "mShortName", false, 0, 30}});
    const long name = blob_test::root_field_pos(bytes, kRoot, "mName");
    const long short_name = blob_test::root_field_pos(bytes, kRoot, "mShortName");
    for (int i = 0; i < 60; ++i) bytes[name + i] = uint8_t('a' + i % 26);
    for (int i = 0; i < 30; ++i) bytes[short_name + i] = 'b';
    MatchRules back;
    blob_test::load(match_rules_schema::kType, &back, bytes);
    EXPECT_EQ(std::strlen(back.name), 39u);
    EXPECT_EQ(back.name[38], 'a' + 38 % 26);
    EXPECT_EQ(std::string(back.short_name), std::string(15, 'b'));
}

// A blob that ends inside the record is refused whole: the values that arrived are not taken
// either, and the rest does not read as zeros.
TEST(MatchRulesSchema, BlobCutShortIsRefusedAndTheRulesKept) {
    const MatchRules src = sample();
    auto bytes = blob_test::save(match_rules_schema::kType, &src);
    const long format = blob_test::root_field_pos(bytes, kRoot, "mFormat");
    const long flag7 = blob_test::root_field_pos(bytes, kRoot, "flag7");
    // The cut only leaves something out if format is stored after flag7, so the order is confirmed
    // first.
    ASSERT_GT(format, flag7);
    // Keeps the blob up to and including flag7, so a changed value for it did arrive and could
    // have been taken.
    bytes.resize(size_t(flag7) + 1);
    MatchRules back;
    const MatchRules before = back;
    // If the old and the stored flag were equal, the later check could not tell refusal from
    // loading.
    ASSERT_NE(before.flag7, src.flag7);
    EXPECT_EQ(blob_test::load(match_rules_schema::kType, &back, bytes).status, SchemaLoadStatus::Cut);
    EXPECT_EQ(back.flag7, before.flag7);
    EXPECT_EQ(back.format, before.format);
    EXPECT_EQ(back.wickets, before.wickets);
}

TEST(MatchRulesSchema, DeclaredOncePerDatabase) {
    records_test::ScopedDatabase db;
    RecordLayout* first = MatchRules::declare_schema(db.db);
    // Both counts are taken before the second declaration, which must return the same layout
    // without adding to either.
    const int32_t fields = first->field_count();
    const int32_t layouts = db->program_layout_count();
    EXPECT_EQ(MatchRules::declare_schema(db.db), first);
    EXPECT_EQ(first->field_count(), fields);
    EXPECT_EQ(db->program_layout_count(), layouts);
    // 40 plain fields and a count and an element field for each of the four arrays.
    EXPECT_EQ(fields, 48);
}

}  // namespace
