#include "game/records/match_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;
constexpr const char* kRoot = "MatchConfig";

TEST(MatchConfig, Defaults) {
    const MatchConfig c;
    EXPECT_EQ(c.short_setting, 2);
    EXPECT_EQ(c.int_setting, 14);
    EXPECT_EQ(c.setting03, 2);
    EXPECT_EQ(c.setting04, 1);
    EXPECT_EQ(c.setting05, 29);
    EXPECT_EQ(c.setting09, 1);
    EXPECT_EQ(c.setting12, 2);
    EXPECT_EQ(c.ref_id, -1);
    EXPECT_EQ(c.flag21, 0);
    EXPECT_EQ(c.flag22, 1);
    EXPECT_EQ(c.flag23, 1);
    EXPECT_EQ(c.nested_sets.count, 0);
    EXPECT_EQ(c.nested_sets.capacity, 5);
    EXPECT_EQ(std::string(c.text20), "none");
    EXPECT_EQ(c.rules.overs_per_day, 100);
    EXPECT_EQ(c.created_time, 0);
}

MatchConfig sample() {
    MatchConfig c;
    c.rules.set_name("Config rules");
    c.rules.wickets = 7;
    c.nested_sets.count = 2;
    c.nested_sets.days[0].start_hour = -5;
    c.nested_sets.days[1].length = 0x01020304;
    c.nested_sets.days[1].hours[23].samples[3].byte_third = 77;
    c.nested_sets.days[1].hours[23].samples[3].fifth = -1.25f;
    c.created_time = 0x0102030405060708ll;
    c.set_text33("thirty-three");
    c.set_text5("five");
    c.set_text8("eight");
    c.set_text24("twenty-four");
    c.flag01 = c.flag03 = c.flag20 = 1;
    c.short_setting = 0xBEEF;
    c.real_setting = -2.5f;
    c.setting01 = 3;
    c.setting02 = 4;
    c.int_setting = -123456;
    c.tracked_id = 0xFEDCBA98u;
    c.setting05 = 30;
    c.setting13 = 13;
    c.set_text20("twenty");
    c.boxed_value = -42;
    c.ref_id = 777;
    c.flag21 = 1;
    c.flag22 = 0;
    return c;
}

TEST(MatchConfig, AssignCopiesEveryMember) {
    const MatchConfig src = sample();
    MatchConfig dst;
    dst.assign(src);
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof(MatchConfig)), 0);
}

TEST(MatchConfig, RoundTripsInEitherByteOrder) {
    const MatchConfig src = sample();
    const auto native = blob_test::save(match_config_schema::kType, &src);
    ASSERT_FALSE(native.empty());
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        MatchConfig back;
        EXPECT_EQ(blob_test::load(match_config_schema::kType, &back, bytes).status, SchemaLoadStatus::Loaded);
        EXPECT_EQ(std::memcmp(&back, &src, sizeof(MatchConfig)), 0);
        EXPECT_TRUE(back.rules.equals(src.rules));
    }
}

TEST(MatchConfig, MissingMembers) {
    const MatchConfig src = sample();
    const auto native = blob_test::save(match_config_schema::kType, &src);
    const std::vector<Edit> drops = {{kRoot, "sText20", true},   {kRoot, "refId", true},  {kRoot, "tShortSetting", true},
                                     {kRoot, "boxedValue", true}, {kRoot, "mRules", true}, {kRoot, "nestedSets", true},
                                     {kRoot, "createdTime", true}, {kRoot, "flag22", true}, {kRoot, "aSetting05", true},
                                     {kRoot, "gIntSetting", true}, {kRoot, "trackedId", true}, {kRoot, "realSetting", true}};
    for (bool big : {false, true}) {
        MatchConfig back;
        back.ref_id = 5;
        back.short_setting = 9;
        back.boxed_value = 8;
        back.rules.wickets = 3;
        back.nested_sets.count = 1;
        back.created_time = 99;
        back.flag22 = 0;
        back.setting05 = 1;
        back.int_setting = 1;
        back.tracked_id = 1;
        back.real_setting = 1.0f;
        blob_test::load(match_config_schema::kType, &back, blob_test::reshape(native, kRoot, drops, big));
        EXPECT_EQ(back.text20[0], 0);  // empty, not the constructor's text
        EXPECT_EQ(back.ref_id, 5);
        EXPECT_EQ(back.short_setting, 2);
        EXPECT_EQ(back.boxed_value, 8);
        EXPECT_EQ(back.rules.wickets, 3);
        EXPECT_EQ(back.nested_sets.count, 1);
        EXPECT_EQ(back.created_time, 0);
        EXPECT_EQ(back.flag22, 1);
        EXPECT_EQ(back.setting05, 29);
        EXPECT_EQ(back.int_setting, 14);
        EXPECT_EQ(back.tracked_id, 0u);
        EXPECT_EQ(back.real_setting, 0.0f);
        EXPECT_EQ(back.flag21, 1);  // stored members still load
        EXPECT_EQ(std::string(back.text33), "thirty-three");
    }
    MatchConfig untouched;
    untouched.ref_id = 4;
    EXPECT_EQ(blob_test::load(SchemaRecordType{"Other", nullptr, nullptr, match_config_schema::read}, &untouched, native)
                  .status,
              SchemaLoadStatus::NoLayout);
    EXPECT_EQ(untouched.ref_id, 4);
    EXPECT_EQ(untouched.short_setting, 2);
}

TEST(MatchConfig, StoredWidthsAndTexts) {
    MatchConfig src = sample();
    src.setting07 = 0;
    src.flag05 = 0;
    const auto native = blob_test::save(match_config_schema::kType, &src);
    const std::vector<Edit> edits = {{kRoot, "mText33", false, 0, 40}, {kRoot, "flag05", false, records_test::kU32},
                                     {kRoot, "iSetting07", false, records_test::kU16},
                                     {kRoot, "tShortSetting", false, records_test::kU32},
                                     {kRoot, "gIntSetting", false, records_test::kS64},
                                     {kRoot, "createdTime", false, records_test::kS32},
                                     {kRoot, "realSetting", false, 65011},
                                     {kRoot, "refId", false, records_test::kS16}};
    // Field positions do not depend on the byte order.
    const auto little = blob_test::reshape(native, kRoot, edits, false);
    const long text = blob_test::root_field_pos(little, kRoot, "mText33");
    const long flag = blob_test::root_field_pos(little, kRoot, "flag05");
    const long setting = blob_test::root_field_pos(little, kRoot, "iSetting07");
    for (bool big : {false, true}) {
        auto bytes = blob_test::reshape(native, kRoot, edits, big);
        for (int i = 0; i < 40; ++i) bytes[text + i] = uint8_t('A' + i % 26);
        for (int i = 0; i < 4; ++i) bytes[flag + i] = i == 1 ? 1 : 0;  // only the second byte set
        blob_test::put(bytes, size_t(setting), 0x1234, 2, big);
        MatchConfig back;
        blob_test::load(match_config_schema::kType, &back, bytes);
        EXPECT_EQ(std::strlen(back.text33), 32u);
        EXPECT_EQ(back.text33[31], 'A' + 31 % 26);
        EXPECT_EQ(back.flag05, 1);
        EXPECT_EQ(back.setting07, 0x34);
        EXPECT_EQ(back.short_setting, 0xBEEF);
        EXPECT_EQ(back.int_setting, -123456);
        EXPECT_EQ(back.created_time, 0x05060708);
        EXPECT_EQ(back.real_setting, -2.5f);
        EXPECT_EQ(back.ref_id, 777);
        EXPECT_EQ(std::string(back.text20), "twenty");  // neighbours in step
    }
}

TEST(MatchConfig, ShortTextsAndTruncatedBlobs) {
    const MatchConfig src = sample();
    const auto native = blob_test::save(match_config_schema::kType, &src);
    // Missing switch 7 and second trailing flag: false and true.
    {
        MatchConfig back;
        back.flag08 = 1;
        back.flag22 = 0;
        blob_test::load(match_config_schema::kType, &back,
                        blob_test::reshape(native, kRoot, {{kRoot, "flag08", true}, {kRoot, "flag22", true}}));
        EXPECT_EQ(back.flag08, 0);
        EXPECT_EQ(back.flag22, 1);
    }
    // A label stored with 10 elements copies those 10 and zero-fills, never the next members.
    {
        auto bytes = blob_test::reshape(native, kRoot, {{kRoot, "mText33", false, 0, 10}});
        const long at = blob_test::root_field_pos(bytes, kRoot, "mText33");
        for (int i = 0; i < 10; ++i) bytes[size_t(at + i)] = uint8_t('k');
        MatchConfig back;
        blob_test::load(match_config_schema::kType, &back, bytes);
        EXPECT_EQ(std::string(back.text33), std::string(10, 'k'));
        for (int i = 10; i < 33; ++i) EXPECT_EQ(back.text33[i], 0) << i;
        EXPECT_EQ(std::string(back.text5), "five");
    }
    // A blob that ends inside the 20-byte text reads it as zeros.
    {
        auto bytes = native;
        const long at = blob_test::root_field_pos(bytes, kRoot, "sText20");
        ASSERT_GT(at, 0);
        bytes.resize(size_t(at) + 5);
        MatchConfig back;
        blob_test::load(match_config_schema::kType, &back, bytes);
        for (char c : back.text20) EXPECT_EQ(c, 0);
    }
}

TEST(MatchConfig, FieldAccessors) {
    MatchConfig c;
    char label[33];
    for (int i = 0; i < 33; ++i) label[i] = char(i == 4 ? 0 : 'a' + i % 26);  // bytes after the zero too
    MatchConfig::set_label(c, &label);
    char back[33];
    EXPECT_EQ(MatchConfig::get_label(c, &back), &back);
    EXPECT_EQ(std::memcmp(back, label, 33), 0);
    MatchConfig::set_value_f(c, 0x3F800000u);
    uint32_t bits;
    std::memcpy(&bits, &c.tracked_id, 4);
    EXPECT_EQ(bits, 0x3F800000u);
    MatchConfig::set_bytes_a(c, 0x0807060504030201ull);
    char eight[8];
    MatchConfig::get_bytes_a(c, &eight);
    EXPECT_EQ(eight[0], 1);
    EXPECT_EQ(eight[7], 8);
    // Each scalar setter writes its own field and nothing else.
    const struct {
        const char* name;
        void (*set)(MatchConfig&);
        const void* field;
        size_t size;
    } cases[] = {
        {"switch_7", [](MatchConfig& m) { MatchConfig::set_switch_7(m, 1); }, &c.flag08, 1},
        {"setting_o", [](MatchConfig& m) { MatchConfig::set_setting_o(m, 9); }, &c.setting10, 1},
        {"count_t", [](MatchConfig& m) { MatchConfig::set_count_t(m, 0xABCD); }, &c.short_setting, 2},
        {"ref_index", [](MatchConfig& m) { MatchConfig::set_ref_index(m, 12345); }, &c.ref_id, 4},
        {"flag_z", [](MatchConfig& m) { MatchConfig::set_flag_z(m, 0); }, &c.flag23, 1},
    };
    for (const auto& k : cases) {
        MatchConfig before;
        before.assign(c);
        k.set(c);
        const size_t at = size_t(static_cast<const uint8_t*>(k.field) - reinterpret_cast<const uint8_t*>(&c));
        const auto* a = reinterpret_cast<const uint8_t*>(&before);
        const auto* b = reinterpret_cast<const uint8_t*>(&c);
        for (size_t i = sizeof(MatchRules); i < sizeof(MatchConfig); ++i) {
            if (i >= at && i < at + k.size) continue;
            ASSERT_EQ(a[i], b[i]) << k.name << " touched byte " << i;
        }
    }
    EXPECT_EQ(c.flag08, 1);
    EXPECT_EQ(c.setting10, 9);
    EXPECT_EQ(c.short_setting, 0xABCD);
    EXPECT_EQ(c.ref_id, 12345);
    EXPECT_EQ(c.flag23, 0);
}

TEST(MatchConfig, NestedSetsKeepAtMostFive) {
    MatchConfig src;
    src.nested_sets.count = 5;
    for (int i = 0; i < 5; ++i) src.nested_sets.days[i].start_hour = i + 1;
    auto bytes = blob_test::save(match_config_schema::kType, &src);
    // The count field lives in the wrapper record: find it through the stored tables.
    const auto t = blob_test::parse(bytes);
    const int config = blob_test::find_layout(t, kRoot);
    const int wrapper = blob_test::find_layout(t, "NestedSetList");
    ASSERT_GE(wrapper, 0);
    long pos = -1;
    for (const auto& f : t.layouts[config].fields) {
        if (f.hash == records_test::fnv("nestedSets")) pos = long(t.size + f.offset);
    }
    for (const auto& f : t.layouts[wrapper].fields) {
        if (f.hash == records_test::fnv("sets_used")) pos += long(f.offset);
    }
    bytes[pos] = 9;  // more than the array holds
    MatchConfig back;
    back.nested_sets.count = 1;
    blob_test::load(match_config_schema::kType, &back, bytes);
    EXPECT_EQ(back.nested_sets.count, 5);
    EXPECT_EQ(back.nested_sets.days[4].start_hour, 5);
    bytes[pos] = 2;
    blob_test::load(match_config_schema::kType, &back, bytes);
    EXPECT_EQ(back.nested_sets.count, 2);
}

TEST(MatchConfig, DeclaredOncePerDatabase) {
    records_test::ScopedDatabase db;
    RecordLayout* layout = MatchConfig::declare_schema(db.db);
    const int32_t fields = layout->field_count();
    EXPECT_EQ(fields, 50);
    EXPECT_EQ(MatchConfig::declare_schema(db.db), layout);
    EXPECT_EQ(layout->field_count(), fields);
}

}  // namespace
