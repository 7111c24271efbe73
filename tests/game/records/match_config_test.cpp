/*
 * Exercises MatchConfig from its constructor defaults through copying, saving and loading to its
 * static field accessors and schema declaration. Most tests start from sample(), save it to a blob
 * in native byte order, alter that blob and load it into a fresh object. The alterations drop
 * members, change stored widths or element counts, swap the byte order, patch single bytes or cut
 * the end off. Positions for patching are looked up by field name in the blob being changed or one
 * reshaped by the same edits, since a resized field can move the others.
 */
#include "game/records/match_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;
// Layout name under which the record is stored; edits and position lookups have to use it to find
// the record's own fields.
constexpr const char* kRoot = "MatchConfig";

// MissingMembers relies on some of these values too: a dropped count_t, number_g, setting_a1 or
// flag_y comes back as 2, 14, 29 or 1.
TEST(MatchConfig, Defaults) {
    const MatchConfig c;
    EXPECT_EQ(c.count_t, 2);
    EXPECT_EQ(c.number_g, 14);
    EXPECT_EQ(c.setting_w, 2);
    EXPECT_EQ(c.setting_d, 1);
    EXPECT_EQ(c.setting_a1, 29);
    EXPECT_EQ(c.setting_s1, 1);
    EXPECT_EQ(c.setting_s2, 2);
    EXPECT_EQ(c.ref_index, -1);
    EXPECT_EQ(c.flag_x, 0);
    EXPECT_EQ(c.flag_y, 1);
    EXPECT_EQ(c.flag_z, 1);
    EXPECT_EQ(c.entries.count, 0);
    EXPECT_EQ(c.entries.capacity, 5);
    EXPECT_EQ(std::string(c.text_s), "none");
    EXPECT_EQ(c.rules.overs_per_day, 100);
    EXPECT_EQ(c.stamp, 0);
}

// Gives members values that differ from the defaults and whose bytes tell position and order
// apart: 0x01020304 read in the wrong order would be 0x04030201.
MatchConfig sample() {
    MatchConfig c;
    c.rules.set_name("Config rules");
    c.rules.wickets = 7;
    c.entries.count = 2;
    c.entries.days[0].start_hour = -5;
    c.entries.days[1].length = 0x01020304;
    c.entries.days[1].hours[23].samples[3].byte_third = 77;
    c.entries.days[1].hours[23].samples[3].fifth = -1.25f;
    // Eight different bytes, so that a stamp stored in 32 bits can be recognised by its low half,
    // 0x05060708.
    c.stamp = 0x0102030405060708ll;
    // The number in a setter's name is not the member's name: this one fills label, set_text5
    // fills code_t and set_text20 fills text_s, as later checks show.
    c.set_text33("thirty-three");
    c.set_text5("five");
    c.set_text8("eight");
    c.set_text24("twenty-four");
    c.flag0 = c.switch_2 = c.switch_19 = 1;
    // Above 32767, so reading the 16 bits as signed would give -16657 and fail the later
    // comparisons.
    c.count_t = 0xBEEF;
    c.factor = -2.5f;
    c.byte_b1 = 3;
    c.byte_b2 = 4;
    c.number_g = -123456;
    c.value_f = 0xFEDCBA98u;
    c.setting_a1 = 30;
    c.setting_t = 13;
    c.set_text20("twenty");
    c.boxed_value = -42;
    c.ref_index = 777;
    c.flag_x = 1;
    c.flag_y = 0;
    return c;
}

TEST(MatchConfig, AssignCopiesEveryMember) {
    const MatchConfig src = sample();
    MatchConfig dst;
    dst.assign(src);
    // Compares whole objects, any padding included, so assign has to reproduce the bytes and not
    // merely equal values.
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof(MatchConfig)), 0);
}

TEST(MatchConfig, RoundTripsInEitherByteOrder) {
    const MatchConfig src = sample();
    const auto native = blob_test::save(match_config_schema::kType, &src);
    ASSERT_FALSE(native.empty());
    // The same checks run on the blob as saved and on its byte-swapped form; both must give back
    // identical memory.
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        MatchConfig back;
        EXPECT_EQ(blob_test::load(match_config_schema::kType, &back, bytes).status, SchemaLoadStatus::Loaded);
        EXPECT_EQ(std::memcmp(&back, &src, sizeof(MatchConfig)), 0);
        EXPECT_TRUE(back.rules.equals(src.rules));
    }
}

// A member absent from the blob ends in one of three ways. ref_index, boxed_value, rules and
// entries keep what the object held; count_t, flag_y, setting_a1 and number_g take their defaults;
// text_s, stamp, value_f and factor become empty or zero.
TEST(MatchConfig, MissingMembers) {
    const MatchConfig src = sample();
    const auto native = blob_test::save(match_config_schema::kType, &src);
    const std::vector<Edit> drops = {{kRoot, "text_s", true},   {kRoot, "ref_index", true},  {kRoot, "count_t", true},
                                     {kRoot, "boxed_value", true}, {kRoot, "rules", true}, {kRoot, "entries", true},
                                     {kRoot, "stamp", true}, {kRoot, "flag_y", true}, {kRoot, "setting_a1", true},
                                     {kRoot, "number_g", true}, {kRoot, "value_f", true}, {kRoot, "factor", true}};
    for (bool big : {false, true}) {
        MatchConfig back;
        // Values set before the load make the outcomes distinguishable: ref_index stays 5 instead
        // of going to -1, while count_t goes from 9 to 2.
        back.ref_index = 5;
        back.count_t = 9;
        back.boxed_value = 8;
        back.rules.wickets = 3;
        back.entries.count = 1;
        back.stamp = 99;
        back.flag_y = 0;
        back.setting_a1 = 1;
        back.number_g = 1;
        back.value_f = 1;
        back.factor = 1.0f;
        blob_test::load(match_config_schema::kType, &back, blob_test::reshape(native, kRoot, drops, big));
        EXPECT_EQ(back.text_s[0], 0);  // empty, not the constructor's text
        EXPECT_EQ(back.ref_index, 5);
        EXPECT_EQ(back.count_t, 2);
        EXPECT_EQ(back.boxed_value, 8);
        EXPECT_EQ(back.rules.wickets, 3);
        EXPECT_EQ(back.entries.count, 1);
        EXPECT_EQ(back.stamp, 0);
        EXPECT_EQ(back.flag_y, 1);
        EXPECT_EQ(back.setting_a1, 29);
        EXPECT_EQ(back.number_g, 14);
        EXPECT_EQ(back.value_f, 0u);
        EXPECT_EQ(back.factor, 0.0f);
        EXPECT_EQ(back.flag_x, 1);  // stored members still load
        EXPECT_EQ(std::string(back.label), "thirty-three");
    }
    MatchConfig untouched;
    untouched.ref_index = 4;
    // The blob has no layout called "Other", so the load reports NoLayout and leaves the object
    // alone: ref_index stays 4 and does not become the sample's 777.
    EXPECT_EQ(blob_test::load(SchemaRecordType{"Other", nullptr, nullptr, match_config_schema::read}, &untouched, native)
                  .status,
              SchemaLoadStatus::NoLayout);
    EXPECT_EQ(untouched.ref_index, 4);
    EXPECT_EQ(untouched.count_t, 2);
}

TEST(MatchConfig, StoredWidthsAndTexts) {
    MatchConfig src = sample();
    // Both are zero in the source, so the 1 and 0x34 expected later can come only from the patched
    // bytes.
    src.setting_i2 = 0;
    src.switch_4 = 0;
    const auto native = blob_test::save(match_config_schema::kType, &src);
    // Each edit stores a member in another form than its own, such as label with 40 elements for
    // 33, or the 16-bit count_t in 32 bits. The loader has to convert by the stored type and still
    // step by the stored size.
    const std::vector<Edit> edits = {{kRoot, "label", false, 0, 40}, {kRoot, "switch_4", false, records_test::kU32},
                                     {kRoot, "setting_i2", false, records_test::kU16},
                                     {kRoot, "count_t", false, records_test::kU32},
                                     {kRoot, "number_g", false, records_test::kS64},
                                     {kRoot, "stamp", false, records_test::kS32},
                                     {kRoot, "factor", false, 65011},
                                     {kRoot, "ref_index", false, records_test::kS16}};
    // Field positions do not depend on the byte order.
    const auto little = blob_test::reshape(native, kRoot, edits, false);
    const long text = blob_test::root_field_pos(little, kRoot, "label");
    const long flag = blob_test::root_field_pos(little, kRoot, "switch_4");
    const long setting = blob_test::root_field_pos(little, kRoot, "setting_i2");
    for (bool big : {false, true}) {
        auto bytes = blob_test::reshape(native, kRoot, edits, big);
        // Forty letters without a terminator: the load must keep 32 and end the 33-byte label with
        // a zero.
        for (int i = 0; i < 40; ++i) bytes[text + i] = uint8_t('A' + i % 26);
        // The word is 0x100 in little order and 0x10000 in big. Its low byte is zero both ways, so
        // the switch must test the whole word, not a narrowed byte.
        for (int i = 0; i < 4; ++i) bytes[flag + i] = i == 1 ? 1 : 0;  // only the second byte set
        // Narrowing keeps the low byte, 0x34, in both orders; taking the first stored byte would
        // give 0x12 for big.
        blob_test::put(bytes, size_t(setting), 0x1234, 2, big);
        MatchConfig back;
        blob_test::load(match_config_schema::kType, &back, bytes);
        EXPECT_EQ(std::strlen(back.label), 32u);
        EXPECT_EQ(back.label[31], 'A' + 31 % 26);
        EXPECT_EQ(back.switch_4, 1);
        EXPECT_EQ(back.setting_i2, 0x34);
        EXPECT_EQ(back.count_t, 0xBEEF);
        EXPECT_EQ(back.number_g, -123456);
        EXPECT_EQ(back.stamp, 0x05060708);
        EXPECT_EQ(back.factor, -2.5f);
        EXPECT_EQ(back.ref_index, 777);
        EXPECT_EQ(std::string(back.text_s), "twenty");  // neighbours in step
    }
}

TEST(MatchConfig, ShortTextsAndTruncatedBlobs) {
    const MatchConfig src = sample();
    const auto native = blob_test::save(match_config_schema::kType, &src);
    // Missing switch 7 and second trailing flag: false and true.
    {
        MatchConfig back;
        // Both start opposite to the expected result, so the load itself must have written them.
        back.switch_7 = 1;
        back.flag_y = 0;
        blob_test::load(match_config_schema::kType, &back,
                        blob_test::reshape(native, kRoot, {{kRoot, "switch_7", true}, {kRoot, "flag_y", true}}));
        EXPECT_EQ(back.switch_7, 0);
        EXPECT_EQ(back.flag_y, 1);
    }
    // A label stored with 10 elements copies those 10 and zero-fills, never the next members.
    {
        auto bytes = blob_test::reshape(native, kRoot, {{kRoot, "label", false, 0, 10}});
        const long at = blob_test::root_field_pos(bytes, kRoot, "label");
        for (int i = 0; i < 10; ++i) bytes[size_t(at + i)] = uint8_t('k');
        MatchConfig back;
        blob_test::load(match_config_schema::kType, &back, bytes);
        EXPECT_EQ(std::string(back.label), std::string(10, 'k'));
        for (int i = 10; i < 33; ++i) EXPECT_EQ(back.label[i], 0) << i;
        EXPECT_EQ(std::string(back.code_t), "five");
    }
    // A blob that ends inside the 20-byte text is refused whole: the text keeps its own value.
    {
        auto bytes = native;
        const long at = blob_test::root_field_pos(bytes, kRoot, "text_s");
        // A negative position would turn into a huge size in the conversion below.
        ASSERT_GT(at, 0);
        bytes.resize(size_t(at) + 5);
        MatchConfig back;
        // strnlen stops at the array's end, so a text that fills it without a terminator is still
        // read within bounds.
        const std::string own(back.text_s, strnlen(back.text_s, sizeof back.text_s));
        // If the two texts were equal, the last check could not tell a kept text from a loaded
        // one.
        ASSERT_NE(own, std::string(src.text_s, strnlen(src.text_s, sizeof src.text_s)));
        EXPECT_EQ(blob_test::load(match_config_schema::kType, &back, bytes).status, SchemaLoadStatus::Cut);
        EXPECT_EQ(std::string(back.text_s, strnlen(back.text_s, sizeof back.text_s)), own);
    }
}

TEST(MatchConfig, FieldAccessors) {
    MatchConfig c;
    char label[33];
    // Index 4 is zero and the last byte is 'g', so a copy that stopped at the terminator or forced
    // one at the end would fail the 33-byte comparison.
    for (int i = 0; i < 33; ++i) label[i] = char(i == 4 ? 0 : 'a' + i % 26);  // bytes after the zero too
    MatchConfig::set_label(c, &label);
    char back[33];
    EXPECT_EQ(MatchConfig::get_label(c, &back), &back);
    EXPECT_EQ(std::memcmp(back, label, 33), 0);
    MatchConfig::set_value_f(c, 0x3F800000u);
    uint32_t bits;
    std::memcpy(&bits, &c.value_f, 4);
    EXPECT_EQ(bits, 0x3F800000u);
    MatchConfig::set_bytes_a(c, 0x0807060504030201ull);
    char eight[8];
    MatchConfig::get_bytes_a(c, &eight);
    // The lowest byte of the 64-bit value lands first, as in little-endian memory.
    EXPECT_EQ(eight[0], 1);
    EXPECT_EQ(eight[7], 8);
    // Each scalar setter writes its own field and nothing else.
    const struct {
        const char* name;
        void (*set)(MatchConfig&);
        // Points into c itself, so subtracting c's address gives the field's byte offset.
        const void* field;
        size_t size;
    } cases[] = {
        {"switch_7", [](MatchConfig& m) { MatchConfig::set_switch_7(m, 1); }, &c.switch_7, 1},
        {"setting_o", [](MatchConfig& m) { MatchConfig::set_setting_o(m, 9); }, &c.setting_o, 1},
        {"count_t", [](MatchConfig& m) { MatchConfig::set_count_t(m, 0xABCD); }, &c.count_t, 2},
        {"ref_index", [](MatchConfig& m) { MatchConfig::set_ref_index(m, 12345); }, &c.ref_index, 4},
        {"flag_z", [](MatchConfig& m) { MatchConfig::set_flag_z(m, 0); }, &c.flag_z, 1},
    };
    for (const auto& k : cases) {
        MatchConfig before;
        // Snapshot taken before the setter runs; the byte comparison depends on assign copying
        // padding as well.
        before.assign(c);
        k.set(c);
        const size_t at = size_t(static_cast<const uint8_t*>(k.field) - reinterpret_cast<const uint8_t*>(&c));
        const auto* a = reinterpret_cast<const uint8_t*>(&before);
        const auto* b = reinterpret_cast<const uint8_t*>(&c);
        // The first sizeof(MatchRules) bytes are left out of the comparison.
        for (size_t i = sizeof(MatchRules); i < sizeof(MatchConfig); ++i) {
            if (i >= at && i < at + k.size) continue;
            ASSERT_EQ(a[i], b[i]) << k.name << " touched byte " << i;
        }
    }
    EXPECT_EQ(c.switch_7, 1);
    EXPECT_EQ(c.setting_o, 9);
    EXPECT_EQ(c.count_t, 0xABCD);
    EXPECT_EQ(c.ref_index, 12345);
    EXPECT_EQ(c.flag_z, 0);
}

TEST(MatchConfig, NestedSetsKeepAtMostFive) {
    MatchConfig src;
    src.entries.count = 5;
    for (int i = 0; i < 5; ++i) src.entries.days[i].start_hour = i + 1;
    auto bytes = blob_test::save(match_config_schema::kType, &src);
    // The count field lives in the wrapper record: find it through the stored tables.
    const auto t = blob_test::parse(bytes);
    const int config = blob_test::find_layout(t, kRoot);
    const int wrapper = blob_test::find_layout(t, "NestedSetList");
    ASSERT_GE(wrapper, 0);
    // Built in two steps: the end of the tables plus the offset of entries, then the count's
    // offset inside the wrapper. With tables of 1000 bytes and offsets 200 and 8, it would be
    // 1208.
    long pos = -1;
    for (const auto& f : t.layouts[config].fields) {
        if (f.hash == records_test::fnv("entries")) pos = long(t.size + f.offset);
    }
    for (const auto& f : t.layouts[wrapper].fields) {
        if (f.hash == records_test::fnv("sets_used")) pos += long(f.offset);
    }
    bytes[pos] = 9;  // more than the array holds
    MatchConfig back;
    back.entries.count = 1;
    blob_test::load(match_config_schema::kType, &back, bytes);
    // The stored 9 is limited to the array's five, and the fifth set still loads.
    EXPECT_EQ(back.entries.count, 5);
    EXPECT_EQ(back.entries.days[4].start_hour, 5);
    bytes[pos] = 2;
    // Loading again into the same object lowers the count from 5 to 2, so an earlier load leaves
    // no minimum behind.
    blob_test::load(match_config_schema::kType, &back, bytes);
    EXPECT_EQ(back.entries.count, 2);
}

TEST(MatchConfig, DeclaredOncePerDatabase) {
    records_test::ScopedDatabase db;
    RecordLayout* layout = MatchConfig::declare_schema(db.db);
    const int32_t fields = layout->field_count();
    EXPECT_EQ(fields, 50);
    // A second declaration in the same database must return the existing layout and add no fields
    // to it; the count of 50 changes whenever a field is added to or removed from the schema.
    EXPECT_EQ(MatchConfig::declare_schema(db.db), layout);
    EXPECT_EQ(layout->field_count(), fields);
}

}  // namespace
