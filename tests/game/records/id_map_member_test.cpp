#include "game/records/id_map_member.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;
constexpr const char* kRoot = "MatchRecord";

std::unique_ptr<MatchRecord> make() { return std::make_unique<MatchRecord>(); }

void put_id(MatchRecord& r, int32_t key, int32_t value) {
    bool found = false;
    const int32_t s = r.setup.ids.find_or_insert(&key, &found);
    ASSERT_GE(s, 0);
    const int32_t pair[2] = {key, value};
    std::memcpy(r.setup.ids.slot(s), pair, 8);
}
int32_t get_id(const MatchRecord& r, int32_t key) {
    const int32_t s = r.setup.ids.find(key);
    if (s >= r.setup.ids.capacity()) return -999;
    int32_t pair[2];
    std::memcpy(pair, r.setup.ids.slot(s), 8);
    return pair[1];
}

void add_entry(MatchRecord& r, int32_t id, const char* text) {
    EntryRecord* e = r.setup.texts.insert_at(r.setup.texts.count);
    ASSERT_NE(e, nullptr);
    e->reset();
    e->source_id = uint32_t(id);
    std::strncpy(e->header.label_a, text, sizeof e->header.label_a - 1);
    ASSERT_TRUE(e->main_values.set_value("weight", float(id)));
    ASSERT_TRUE(e->more_values.set_value("weight", 0.5f));
}

long member_pos(const std::vector<uint8_t>& bytes, const std::string& field) {
    return blob_test::field_pos(bytes, {{kRoot, "setup"}, {"MatchSetupBlock", "ids"}, {IdMapMember::kLayout, field}});
}

TEST(IdMapMember, MapCapacityAndLimit) {
    auto r = make();
    EXPECT_EQ(r->setup.ids.capacity(), 886);
    EXPECT_EQ(r->setup.ids.fields.limit, 665);
}

TEST(IdMapMember, EmptyMapAndListWriteZeroCounts) {
    auto src = make();
    const auto bytes = blob_test::save(match_record_schema::kType, src.get());
    const long list_count = member_pos(bytes, "entries_used");
    const long map_count = blob_test::field_pos(bytes, {{kRoot, "setup"},
                                                        {"MatchSetupBlock", "ids"},
                                                        {IdMapMember::kLayout, IdMapMember::kMapField},
                                                        {IdMapMember::kMapLayout, "ids_used"}});
    ASSERT_GT(list_count, 0);
    ASSERT_GT(map_count, 0);
    EXPECT_EQ(blob_test::get(bytes, size_t(list_count), 2, false), 0u);
    EXPECT_EQ(blob_test::get(bytes, size_t(map_count), 2, false), 0u);
    auto back = make();
    put_id(*back, 3, 4);
    add_entry(*back, 1, "x");
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->setup.ids.count(), 0);
    EXPECT_EQ(back->setup.texts.count, 0);
}

TEST(IdMapMember, RoundTripInEitherOrder) {
    auto src = make();
    put_id(*src, 7, 1);
    put_id(*src, 1031, -1);
    add_entry(*src, 5, "first");
    add_entry(*src, 6, "second");
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        auto back = make();
        put_id(*back, 99, 9);  // cleared by the read
        blob_test::load(match_record_schema::kType, back.get(), bytes);
        EXPECT_EQ(back->setup.ids.count(), 2);
        EXPECT_EQ(get_id(*back, 7), 1);
        EXPECT_EQ(get_id(*back, 1031), -1);
        EXPECT_EQ(get_id(*back, 99), -999);
        ASSERT_EQ(back->setup.texts.count, 2);
        EXPECT_EQ(back->setup.texts.entries[1].source_id, 6u);
        EXPECT_STREQ(back->setup.texts.entries[1].header.label_a, "second");
        EXPECT_EQ(back->setup.texts.entries[1].main_values.value_of("weight"), 6.0f);
        EXPECT_EQ(back->setup.texts.entries[0].more_values.byte_count, 8);
    }
}

TEST(IdMapMember, StoredListCounts) {
    auto src = make();
    add_entry(*src, 5, "first");
    add_entry(*src, 6, "second");
    auto bytes = blob_test::save(match_record_schema::kType, src.get());
    const long count = member_pos(bytes, "entries_used");
    ASSERT_GT(count, 0);
    // A count of 5 reads the two entries there are room for.
    bytes[size_t(count)] = 5;
    auto back = make();
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->setup.texts.count, 2);
    // Two entries read over a stored 1 keep one; the second slot's blobs hold nothing.
    bytes[size_t(count)] = 1;
    auto two = make();
    add_entry(*two, 8, "eight");
    add_entry(*two, 9, "nine");
    blob_test::load(match_record_schema::kType, two.get(), bytes);
    EXPECT_EQ(two->setup.texts.count, 1);
    EXPECT_EQ(two->setup.texts.entries[0].source_id, 5u);
    EXPECT_EQ(two->setup.texts.entries[1].main_values.byte_count, 0);
    EXPECT_EQ(two->setup.texts.entries[1].more_values.byte_count, 0);
}

TEST(IdMapMember, ElementsStepByTheStoredSize) {
    auto src = make();
    add_entry(*src, 5, "first");
    add_entry(*src, 6, "second");
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    // A wider stored entry (a longer member inside it) moves the second entry further out.
    const auto wide = blob_test::reshape(native, kRoot, {{EntryRecord::kLayout, "derived_a", false, 0, 9}});
    auto back = make();
    blob_test::load(match_record_schema::kType, back.get(), wide);
    ASSERT_EQ(back->setup.texts.count, 2);
    EXPECT_EQ(back->setup.texts.entries[1].source_id, 6u);
    EXPECT_STREQ(back->setup.texts.entries[1].header.label_a, "second");
}

TEST(IdMapMember, MapCountBeyondTheLimitReadsAtMost665Pairs) {
    auto src = make();
    for (int32_t k = 0; k < 665; ++k) put_id(*src, 1000 + k, k);
    const auto native = blob_test::save(match_record_schema::kType, src.get());
    // Stored fields of 700 keys and values with a count of 700: the read keeps to the map's limit.
    auto bytes = blob_test::reshape(native, kRoot,
                                    {{IdMapMember::kMapLayout, "ids_key", false, 0, 700},
                                     {IdMapMember::kMapLayout, "ids_items", false, 0, 700}});
    const long count = blob_test::field_pos(bytes, {{kRoot, "setup"},
                                                    {"MatchSetupBlock", "ids"},
                                                    {IdMapMember::kLayout, IdMapMember::kMapField},
                                                    {IdMapMember::kMapLayout, "ids_used"}});
    ASSERT_GT(count, 0);
    bytes[size_t(count)] = 700 & 0xFF;
    bytes[size_t(count) + 1] = 700 >> 8;
    auto back = make();
    blob_test::load(match_record_schema::kType, back.get(), bytes);
    EXPECT_EQ(back->setup.ids.count(), 665);
    EXPECT_EQ(get_id(*back, 1664), 664);
}

TEST(IdMapMember, OwnerWithoutTheMemberTypeLeavesMapAndList) {
    // An owner whose "ids" member has another layout: the stored size, nothing read.
    const SchemaRecordType other{"Owner",
                                 [](SchemaContext& ctx) {
                                     SchemaBlob::declare_nested(ctx, "ids", "NotTheMember", [](SchemaContext& in) {
                                         RecordField::add_u8(*in.layout, *in.db, "x", 10);
                                     });
                                 },
                                 [](SchemaContext&) {}, nullptr};
    int unused = 0;
    const auto bytes = blob_test::save(other, &unused);
    ByteBuffer copy;
    copy.init();
    ASSERT_TRUE(copy.assign(bytes.data(), uint32_t(bytes.size())));
    RecordDatabase db;
    db.init();
    const RecordBlob blob{copy.data, copy.size};
    RecordTableStatus status = RecordTableStatus::Ok;
    const uint32_t base = db.read_table(blob, 0, &status);
    ASSERT_EQ(status, RecordTableStatus::Ok);
    ASSERT_GT(base, 0u);
    auto r = make();
    put_id(*r, 7, 1);
    add_entry(*r, 5, "kept");
    RecordLayout* owner = db.find_layout("Owner");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(IdMapMember::read_schema(*owner, db, blob, base, r->setup.ids, r->setup.texts, "ids"), 10u);
    EXPECT_EQ(IdMapMember::read_schema(*owner, db, blob, base, r->setup.ids, r->setup.texts, "other"), 0u);
    EXPECT_EQ(get_id(*r, 7), 1);
    EXPECT_EQ(r->setup.texts.count, 1);
    db.destroy();
    copy.release();
}

}  // namespace
