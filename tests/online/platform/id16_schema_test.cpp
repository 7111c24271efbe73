// An Id16 member saved and loaded through a schema blob: all 16 bytes come back, and a stored
// count below 16 loads only that many bytes.
#include "online/platform/id16_schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/layouts/schema_blob.h"
#include "records/record_database.h"

namespace {

struct Holder {
    Id16 id;
    uint16_t forced_count = 16;  // what the test writer stores as the count
};

void declare(SchemaContext& ctx) { declare_id16_member(ctx, "guid"); }
// ctx.object is the address given to save or load. It arrives untyped, so it has to be a Holder in
// each of these callbacks.
void write(SchemaContext& ctx) {
    const auto* h = static_cast<const Holder*>(ctx.object);
    write_id16_member(ctx, "guid", h->id);
}
// Writes the member as usual, then overwrites the count.
void write_short(SchemaContext& ctx) {
    // The full write comes first so that all 16 bytes are in the blob. The count is then stored a
    // second time under the member's name plus "_size", and this later value is the one the loader
    // sees.
    write(ctx);
    const uint16_t n = static_cast<const Holder*>(ctx.object)->forced_count;
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &n, "guid_size", 1);
}
void read(SchemaContext& ctx) { read_id16_member(ctx, "guid", &static_cast<Holder*>(ctx.object)->id); }

const SchemaRecordType kType{"GuidHolder", declare, write, read};
// Shares the name, declare and read functions with kType and differs in the writer alone, so a
// blob saved through it can be loaded as kType.
const SchemaRecordType kShortType{"GuidHolder", declare, write_short, read};

std::vector<uint8_t> save(const SchemaRecordType& type, const Holder& h) {
    ByteBuffer b;
    b.init();
    EXPECT_TRUE(SchemaBlob::save(type, &h, b));
    // The bytes are copied out before release gives up the buffer's memory.
    std::vector<uint8_t> bytes(b.data, b.data + b.size);
    b.release();
    return bytes;
}

TEST(Id16Schema, KeepsAllSixteenBytes) {
    Holder src;
    for (int i = 0; i < 16; ++i) src.id.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    const std::vector<uint8_t> bytes = save(kType, src);
    Holder back;
    // Cleared so that a match with src can come only from the load.
    std::memset(back.id.bytes, 0, 16);
    const RecordBlob blob{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_EQ(SchemaBlob::load(kType, &back, blob).status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(back.id, src.id);
}

TEST(Id16Schema, AShortCountLoadsOnlyThatMany) {
    Holder src;
    for (int i = 0; i < 16; ++i) src.id.bytes[i] = static_cast<uint8_t>(i + 1);
    src.forced_count = 5;
    const std::vector<uint8_t> bytes = save(kShortType, src);
    Holder back;
    std::memset(back.id.bytes, 0xEE, 16);
    const RecordBlob blob{bytes.data(), static_cast<uint32_t>(bytes.size())};
    SchemaBlob::load(kType, &back, blob);
    // With a count of 5, bytes 0 to 4 become 1 to 5 and bytes 5 to 15 keep their 0xEE. The stored
    // values run from 1 to 16, so none can be mistaken for the filler.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.id.bytes[i], i < 5 ? i + 1 : 0xEE) << i;
    // A count above 16 loads 16.
    src.forced_count = 300;
    const std::vector<uint8_t> big = save(kShortType, src);
    std::memset(back.id.bytes, 0, 16);
    const RecordBlob big_blob{big.data(), static_cast<uint32_t>(big.size())};
    SchemaBlob::load(kType, &back, big_blob);
    EXPECT_EQ(back.id, src.id);
}

}  // namespace
