// The delivery log: eviction of the oldest record, the script class, and the saved form under the
// other byte order, missing and widened members and stored counts past the log's capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bindings/delivery_log.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/lua_class.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"


namespace {

constexpr const char* kOwner = "LogOwner";
constexpr const char* kMember = "log";

const SchemaRecordType kOwnerType{
    kOwner, [](SchemaContext& c) { DeliveryLog::declare_member(*c.layout, *c.db, kMember); },
    [](SchemaContext& c) {
        static_cast<const DeliveryLog*>(c.object)->write_member(*c.layout, *c.db, *c.buffer, c.base, kMember);
    },
    [](SchemaContext& c) {
        if (c.layout) static_cast<DeliveryLog*>(c.object)->read_member(*c.layout, *c.db, *c.blob, c.base, kMember);
    }};

DeliveryRecord sample(uint32_t i) {
    DeliveryRecord r{};
    r.key = 1000 + i;
    r.word_1 = 0x80000000u + i;
    r.word_2 = i * 3;
    r.word_3 = i * 5;
    r.small_0 = static_cast<uint8_t>(i);
    r.small_1 = static_cast<uint8_t>(200 + i % 50);
    r.code_e = 9;
    r.code_b = static_cast<uint8_t>(i % 3);
    r.code_b2 = static_cast<uint8_t>(i % 4);
    r.code_c = static_cast<uint8_t>(i % 5);
    r.byte_0 = 0xAB;
    r.byte_1 = 0xCD;
    r.switch_0 = 1;
    r.switch_1 = 1;
    r.switch_2 = 0;
    r.switch_3 = 1;
    r.amount = 1.5f + static_cast<float>(i);
    r.vector_0 = {1, 2, 3, 4};
    r.vector_1 = {5, 6, 7, 8};
    r.vector_2 = {-1, -2, -3, static_cast<float>(i)};
    r.vector_3 = {0.5f, 0.25f, 0.125f, 0};
    return r;
}

void expect_same(const DeliveryRecord& a, const DeliveryRecord& b) {
    EXPECT_EQ(std::memcmp(&a, &b, offsetof(DeliveryRecord, switch_3) + 1), 0);
    EXPECT_EQ(std::memcmp(&a.vector_0, &b.vector_0, 64), 0);
}

TEST(DeliveryLogAppend, FullLogDropsItsOldest) {
    auto log = std::make_unique<DeliveryLog>();
    log->init();
    for (uint32_t i = 0; i < 1024; ++i) log->append(sample(i));
    EXPECT_EQ(log->count, 1024);
    DeliveryRecord* r = log->append(sample(5000));
    EXPECT_EQ(log->count, 1024);
    EXPECT_EQ(log->entries[0].key, 1001u);  // the former second-oldest
    EXPECT_EQ(r, &log->entries[1023]);
    EXPECT_EQ(r->key, 6000u);
    EXPECT_EQ(r->switch_1, 0);
    EXPECT_EQ(log->insert_slot(0), nullptr);
    log->count = 2;
    ASSERT_NE(log->insert_slot(0), nullptr);
    EXPECT_EQ(log->entries[1].key, 1001u);
    EXPECT_EQ(log->insert_slot(9), nullptr);
}

TEST(DeliveryLogSaved, RoundTripsInBothByteOrders) {
    auto log = std::make_unique<DeliveryLog>();
    log->init();
    for (uint32_t i = 0; i < 40; ++i) log->entries[log->count++] = sample(i);
    const std::vector<uint8_t> native = blob_test::save(kOwnerType, log.get());
    ASSERT_FALSE(native.empty());
    // Members in the stored order: key, word_1, three bytes, word_2 ...
    const long key = blob_test::field_pos(native, {{kOwner, "log_items"}, {"DeliveryRecord", "key"}});
    const long word_2 = blob_test::field_pos(native, {{kOwner, "log_items"}, {"DeliveryRecord", "word_2"}});
    const long vector_3 = blob_test::field_pos(native, {{kOwner, "log_items"}, {"DeliveryRecord", "vector_3"}});
    EXPECT_EQ(word_2 - key, 4 + 4 + 3);
    EXPECT_EQ(vector_3 - key, 4 * 4 + 3 + 4 + 3 + 1 + 4 + 1 + 3 * 16);
    for (const auto& bytes : {native, blob_test::other_order(native, kOwner)}) {
        auto back = std::make_unique<DeliveryLog>();
        back->init();
        ASSERT_EQ(blob_test::load(kOwnerType, back.get(), bytes).status, SchemaLoadStatus::Loaded);
        ASSERT_EQ(back->count, 40);
        for (int32_t i = 0; i < 40; ++i) expect_same(back->entries[i], log->entries[i]);
    }
}

TEST(DeliveryLogSaved, MissingAndWidenedMembers) {
    auto log = std::make_unique<DeliveryLog>();
    log->init();
    for (uint32_t i = 0; i < 3; ++i) log->entries[log->count++] = sample(i);
    const auto bytes = blob_test::reshape(blob_test::save(kOwnerType, log.get()), kOwner,
                                          {{"DeliveryRecord", "vector_2", true},
                                           {"DeliveryRecord", "small_0", true},
                                           {"DeliveryRecord", "key", false, 65009 /* u64 */},
                                           {"DeliveryRecord", "small_1", false, 65005 /* u16 */},
                                           {"DeliveryRecord", "amount", false, 65011 /* double */}},
                                          true);
    auto back = std::make_unique<DeliveryLog>();
    back->init();
    for (int32_t i = 0; i < 10; ++i) back->entries[back->count++] = sample(77);
    blob_test::load(kOwnerType, back.get(), bytes);
    ASSERT_EQ(back->count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const DeliveryRecord& r = back->entries[i];
        EXPECT_EQ(r.key, log->entries[i].key);
        EXPECT_EQ(r.small_1, log->entries[i].small_1);
        EXPECT_EQ(r.amount, log->entries[i].amount);
        EXPECT_EQ(r.small_0, static_cast<uint8_t>(77)) << "a missing byte keeps its field";
        EXPECT_EQ(r.vector_2.x, 0);
        EXPECT_EQ(r.vector_2.w, 0) << "a missing vector reads zeros";
        EXPECT_EQ(r.vector_3.x, 0.5f);
    }
}

// A test writer of a log member with more records than a log holds.
TEST(DeliveryLogSaved, StoredCountPastTheCapacity) {
    RecordDatabase db;
    db.init();
    bool existed = false;
    RecordLayout* owner = db.find_or_create_layout(kOwner, &existed);
    RecordLayout* rec = DeliveryRecord::declare_schema(db);
    RecordField::add_u16(*owner, db, "log_used", 1);
    RecordField* items = RecordField::add_nested(*owner, db, "log_items", *rec, 1500);
    ByteBuffer buf;
    buf.init();
    const uint32_t base = db.serialized_size();
    ASSERT_TRUE(buf.reserve(base + owner->size));
    db.write_table(buf, 0);
    const uint16_t n = 1500;
    RecordField::write_u16_array(*owner, db, buf, base, &n, "log_used", 1);
    for (uint32_t i = 0; i < 1500; ++i)
        DeliveryRecord::write_schema(sample(i), db, buf, base + items->offset + i * rec->size);
    const std::vector<uint8_t> bytes(buf.data, buf.data + buf.size);
    buf.release();
    db.destroy();

    auto back = std::make_unique<DeliveryLog>();
    back->init();
    blob_test::load(kOwnerType, back.get(), bytes);
    EXPECT_EQ(back->count, 1024);
    EXPECT_EQ(back->entries[1023].key, 1000u + 1023);
}

class DeliveryLogScript : public ScriptFixture {};

TEST_F(DeliveryLogScript, ScriptLogsDeliveries) {
    run(R"(
        log = DeliveryLog()
        v0, v1 = Float4ValueA(1, 2, 3, 4), Float4ValueA(0, 0, 0, 0)
        function deliver(i)
            return log:log_delivery(i % 7, 100 + i % 5, i, 2 * i, i % 200, 200, 3, i % 3, 8, DeliveryCodeB2.code_3,
                                    i % 5, 9, true, true, false, i / 2, v0, v1, v1, v0, true)
        end
        for i = 1, 1100 do assert(deliver(i)) end
    )");
    EXPECT_EQ(number("log.count"), 1024);
    EXPECT_EQ(number("log:record_at(1).word_3"), 77);  // deliveries 1 to 76 were dropped
    EXPECT_EQ(number("log:record_at(1024).word_3"), 1100);
    EXPECT_TRUE(truth("log:record_at(0) == nil and log:record_at(1025) == nil"));
    EXPECT_TRUE(truth("log:record_at(5).switch_1 == false and log:record_at(5).switch_0 == true"));
    EXPECT_EQ(number("log:record_at(1024).small_1"), 1100 % 200);
    EXPECT_EQ(number("log:record_at(1024).small_0"), 200);
    EXPECT_EQ(number("log:record_at(1024).amount"), 550);
    EXPECT_EQ(number("log:record_at(1024).vector_3.w"), 4);
    EXPECT_EQ(text("log:record_at(1024).code_b2"), text("DeliveryCodeB2.code_3"));
    EXPECT_EQ(number("log:record_at(1024).word_1"), 1100 % 7);
    EXPECT_EQ(number("log:record_at(1024).key"), 100 + 1100 % 5);

    run("r = log:record_at(2) r.small_0 = 200 r.small_1 = 100");
    EXPECT_EQ(number("r.small_total"), 300);
    EXPECT_EQ(number("#log:recent(3)"), 3);
    EXPECT_EQ(number("log:recent(3)[1].word_3"), 1100);
    EXPECT_EQ(number("#log:by_key(101, 2)"), 2);
    EXPECT_EQ(number("log:by_key(101, 2)[1].word_3"), 1096);
    EXPECT_EQ(number("log:by_key(101, 2)[2].word_3"), 1091);
    EXPECT_EQ(number("#log:by_key(101)"), 1024 / 5);
    EXPECT_EQ(number("#log:by_word(3, nil)"), std::ceil(1024 / 7.0) - 1);
    // Codes past their enumerations: class 3, kind 5.
    EXPECT_NE(run_error("log:log_delivery(1, 2, 3, 4, 5, 6, 7, 0, 8, 0, 5, 9, true, true, false, 1, v0, v0, v0, v0, true)"), "");
    EXPECT_NE(run_error("log:log_delivery(1, 2, 3, 4, 5, 6, 7, 3, 8, 0, 0, 9, true, true, false, 1, v0, v0, v0, v0, true)"), "");
    run("log:log_delivery(1, 2, 3, 4, 5, 6, 7, 2, 8, 3, 4, 9, true, true, false, 1, v0, v0, v0, v0, true)");
    EXPECT_EQ(text("log:record_at(1024).code_c"), text("DeliveryKind.Kind4"));
    EXPECT_EQ(text("log:record_at(1024).code_b"), text("DeliveryClass.Class2"));
    run("log:reset()");
    EXPECT_EQ(number("log.count"), 0);
    EXPECT_EQ(number("#log:recent(10)"), 0);
}

}  // namespace
