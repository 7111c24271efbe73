// The saved record of graphic items and the header file of one item: round trips through schema
// blobs, names longer than the field, missing fields, and the two files a header save writes.
#include <gtest/gtest.h>

#include <string>

#include "game/records/schema_members.h"
#include "platform/services/service_registry.h"
#include "records/layouts/schema_blob.h"
#include "tests/vector/support/memory_files.h"
#include "vector/graphics/graphic_item.h"

namespace {

RecordBlob view(const ByteBuffer& b) { return RecordBlob{b.data, b.size}; }

TEST(GraphicItemSchemaTest, ItemsRoundTripThroughABlob) {
    GraphicItem a;
    a.id = 1500;
    a.set_name("Scoreboard");
    a.flags = kGraphicUser | kGraphicFileFlag;
    a.category_mask = 0x80000101u;
    a.header.linked = 3;
    a.header.ref_a = 11;
    a.header.ref_b = 12;
    a.header.document_id = 0x400001;
    a.header.tail[1] = 7;
    ByteBuffer blob;
    blob.init();
    ASSERT_TRUE(SchemaBlob::save(kGraphicItemRecord, &a, blob));
    GraphicItem b;
    EXPECT_EQ(SchemaBlob::load(kGraphicItemRecord, &b, view(blob)).status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(b.id, 1500);
    EXPECT_STREQ(b.name, "Scoreboard");
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.category_mask, 0x80000101u);
    EXPECT_TRUE(graphic_header_is_set(b.header));
    EXPECT_EQ(b.header.document_id, 0x400001);
    EXPECT_EQ(b.header.tail[1], 7);
    blob.release();
}

// An item record saved by another build: an 80-character name, no flags field.
void declare_long(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "id", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "name", 80);
}
void write_long(SchemaContext& ctx) {
    write_u32_member(ctx, "id", 77);
    const std::string name(80, 'N');
    write_bytes_member(ctx, "name", name.data(), 80);
}
const SchemaRecordType kLongNameRecord{graphic_item_schema::kLayout, declare_long, write_long, nullptr};

TEST(GraphicItemSchemaTest, LongerNamesAreCutAndMissingFieldsKeepTheirValues) {
    ByteBuffer blob;
    blob.init();
    ASSERT_TRUE(SchemaBlob::save(kLongNameRecord, nullptr, blob));
    GraphicItem b;
    b.flags = kGraphicBuiltin;
    b.category_mask = 5;
    SchemaBlob::load(kGraphicItemRecord, &b, view(blob));
    EXPECT_EQ(b.id, 77);
    EXPECT_EQ(std::string(b.name), std::string(63, 'N'));
    EXPECT_EQ(b.flags, kGraphicBuiltin) << "a missing field keeps its value";
    EXPECT_EQ(b.category_mask, 5u);
    blob.release();
}

TEST(GraphicItemSchemaTest, SavingAHeaderWritesItsBlobAndTheTime) {
    MemoryFiles files;
    files.files["data/graphics/header_42.bin"];
    files.files[GraphicTable::kHeaderTimeFile];
    ServiceRegistry registry;
    registry.set(GraphicTable::kFileSystemName, static_cast<FileSystem*>(&files));
    GraphicItem item;
    item.id = 42;
    item.header.linked = 1;
    item.header.b3 = 9;
    GraphicTable::save_header(&registry, item);
    const std::vector<uint8_t>& saved = files.files["data/graphics/header_42.bin"];
    ASSERT_GT(saved.size(), sizeof(GraphicHeader));
    EXPECT_EQ(saved[0], 0xBC) << "a schema blob opens with the table magic";
    GraphicItem back;
    struct Reader {
        static void read(SchemaContext& ctx) { graphic_header_schema::read(ctx); }
    };
    const SchemaRecordType header_record{graphic_header_schema::kLayout, nullptr, nullptr, Reader::read};
    SchemaBlob::load(header_record, &back.header, RecordBlob{saved.data(), static_cast<uint32_t>(saved.size())});
    EXPECT_EQ(back.header.linked, 1);
    EXPECT_EQ(back.header.b3, 9);
    EXPECT_EQ(files.files[GraphicTable::kHeaderTimeFile].size(), 19u) << "YYYY-MM-DD hh:mm:ss";

    ServiceRegistry empty;
    GraphicTable::save_header(&empty, item);  // no file system: nothing, no crash
}

}  // namespace
