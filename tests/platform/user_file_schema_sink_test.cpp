// Schema blobs handed to the user file store.
#include "platform/files/user_file_schema_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/layouts/record_fields.h"
#include "user_file_test_support.h"

using namespace user_file_test;

namespace {

struct Score {
    uint16_t runs = 0;
    uint16_t wickets = 0;
};
void declare_score(SchemaContext& c) {
    RecordField::add_u16(*c.layout, *c.db, "runs", 1);
    RecordField::add_u16(*c.layout, *c.db, "wickets", 1);
}
void write_score(SchemaContext& c) {
    const Score* s = static_cast<const Score*>(c.object);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &s->runs, "runs", 1);
    RecordField::write_u16_array(*c.layout, *c.db, *c.buffer, c.base, &s->wickets, "wickets", 1);
}
void read_score(SchemaContext& c) {
    if (!c.layout) return;
    Score* s = static_cast<Score*>(c.object);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &s->runs, "runs", s->runs);
    RecordField::read_u16(*c.layout, *c.db, *c.blob, c.base, &s->wickets, "wickets", s->wickets);
}
const SchemaRecordType kScore{"Score", declare_score, write_score, read_score};

class SchemaSinkTest : public UserFileFixture {};

// The saver frees its buffer as soon as the sink has it, so the store writes its own copy; the
// file read back loads into the same record.
TEST_F(SchemaSinkTest, SavedBlobIsWrittenByTheStoreAndLoadsBack) {
    const UserFileDescriptor d = descriptor("career", "score");
    UserFileSchemaSink sink(store_, &user_, &d);
    const Score saved{412, 7};
    ASSERT_TRUE(SchemaBlob::save_to(sink, kScore, &saved));
    UserFileRequestHandle* h = sink.take_handle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sink.take_handle(), nullptr);
    run(h);
    EXPECT_EQ(h->state(), kAsyncSucceeded);
    delete h;

    ByteBuffer expected{};
    ASSERT_TRUE(SchemaBlob::save(kScore, &saved, expected));
    std::string bytes(expected.size, '\0');
    ASSERT_EQ(read(d, &bytes), kAsyncSucceeded);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data, expected.size), 0);
    Score loaded;
    const SchemaLoadResult r =
        SchemaBlob::load(kScore, &loaded, RecordBlob{reinterpret_cast<const uint8_t*>(bytes.data()), expected.size});
    EXPECT_EQ(r.status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(loaded.runs, 412);
    EXPECT_EQ(loaded.wickets, 7);
    expected.release();
}

// A store whose queue is full refuses the blob at once: the save reports failure and the failed
// handle says why.
TEST_F(SchemaSinkTest, AFullQueueRefusesTheBlob) {
    const UserFileDescriptor d = descriptor("career", "score");
    std::vector<UserFileRequestHandle*> queued;
    const std::string filler = "x";
    for (int i = 0; i < UserFileStore::kQueueCapacity; ++i)
        queued.push_back(store_->write_async(&user_, d, {filler.data(), 1}, nullptr, {nullptr, 0}, true));
    UserFileSchemaSink sink(store_, &user_, &d);
    const Score saved{1, 2};
    EXPECT_FALSE(SchemaBlob::save_to(sink, kScore, &saved));
    UserFileRequestHandle* h = sink.take_handle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->state(), kAsyncFailed);
    EXPECT_EQ(h->result(), kUserFileQueueFull);
    delete h;
    drain();
    for (UserFileRequestHandle* q : queued) delete q;
}

}  // namespace
