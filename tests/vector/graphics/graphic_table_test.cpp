// The built-in graphic table read from files written byte by byte: versions, flags, categories,
// template greying, lookups, names, and files that are truncated or carry ids and kinds the
// table has no room for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/service_registry.h"
#include "tests/vector/support/memory_files.h"
#include "tests/vector/support/path_stream_writer.h"
#include "vector/graphics/graphic_item.h"

namespace {

// Builds graphic files as byte vectors, has a GraphicTable read them and checks what it kept. A
// test calls put() to place the bytes under the table's path, then load() to register the
// in-memory file system and start the read; lookups by id and by template index follow. load()
// does not empty the table, so a test that loads again after records went in calls clear() first.
class GraphicTableTest : public ::testing::Test {
protected:
    void put(const std::vector<uint8_t>& bytes) { files_.files[GraphicTable::kFilePath] = bytes; }
    void load() {
        registry_.set(GraphicTable::kFileSystemName, static_cast<FileSystem*>(&files_));
        table_.load_file(&registry_);
    }
    // Copies the used bytes, not the capacity, so slack behind a stream would not count as a
    // difference. The item must have data, since the pointer is followed unchecked.
    std::vector<uint8_t> data_of(const GraphicItem& item) {
        return {item.data->bytes(), item.data->bytes() + item.data->used};
    }

    // Declared first and so destroyed last, because the registry is handed a pointer to this
    // object.
    MemoryFiles files_;
    ServiceRegistry registry_;
    GraphicTable table_;
};

TEST_F(GraphicTableTest, RecordsAndTemplatesLoadWithFlagsCategoriesAndGreyedFills) {
    const std::vector<uint8_t> square = StreamWriter().square(0, 0, 100, 100, 10, 20, 30, 40).end();
    // Two solid fills with an end command (0x01) between them: the four bytes after the first 0x06
    // must turn into 80 80 80 FF, those after the second must stay.
    const std::vector<uint8_t> grey_me = {0x06, 0x10, 0x20, 0x30, 0x40, 0x01, 0x06, 0x01, 0x02, 0x03, 0x04};
    // All 17 operand bytes equal the solid fill command 0x06. Greying that scanned byte by byte
    // instead of stepping over whole commands would change them.
    const std::vector<uint8_t> gradient = {0x0F, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
                                           0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x01};
    put(GraphicsFileWriter().build({{7, "Stumps", 2, square}, {3, "Ball", 0, StreamWriter().end()}},
                                   {{3, grey_me}, {32, gradient}}));
    load();
    GraphicItem* stumps = table_.get(7);
    ASSERT_NE(stumps, nullptr);
    EXPECT_EQ(stumps->id, 7);
    EXPECT_STREQ(stumps->name, "Stumps");
    EXPECT_EQ(stumps->flags, kGraphicBuiltin | kGraphicFileFlag) << "flag byte 2 sets bit 2";
    EXPECT_EQ(stumps->category_mask, 1u << 8);
    EXPECT_EQ(data_of(*stumps), square);
    EXPECT_EQ(uint32_t{stumps->data->capacity}, square.size());
    GraphicItem* ball = table_.get(3);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->flags, kGraphicBuiltin) << "flag byte 0 leaves bit 2 clear";
    EXPECT_EQ(data_of(*ball), (std::vector<uint8_t>{0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01}));
    // Three ways to miss: an id in range that was not loaded, the first id past the built-in
    // range, and -1 passed as unsigned.
    EXPECT_EQ(table_.get(4), nullptr);
    EXPECT_EQ(table_.get(1024), nullptr);
    EXPECT_EQ(table_.get(0xFFFFFFFFu), nullptr);

    ASSERT_EQ(table_.template_count(), 2);
    const GraphicItem& t0 = table_.template_at(0);
    EXPECT_EQ(t0.id, 0);
    EXPECT_EQ(t0.category_mask, 1u << 2) << "kind 3 sets bit 2 only";
    EXPECT_EQ(data_of(t0), (std::vector<uint8_t>{0x06, 0x80, 0x80, 0x80, 0xFF, 0x01, 0x06, 0x01, 0x02, 0x03, 0x04}))
        << "grey up to the first end command, untouched after it";
    // Kind k sets bit k - 1, so kind 32 lands on bit 31, the top bit of the mask.
    const GraphicItem& t1 = table_.template_at(1);
    EXPECT_EQ(t1.category_mask, 1u << 31);
    EXPECT_EQ(data_of(t1), gradient) << "a gradient's colour bytes are operands, not solid fills";

    DynArray8 listed;
    listed.init(-1);
    table_.slots[5].id = 0;
    table_.present[0] |= 1u << 5;  // present, but id 0: not listed
    table_.collect_present(listed);
    ASSERT_EQ(listed.count, 2);
    // The list runs in slot order: 3 comes before 7 although the file holds 7 first.
    EXPECT_EQ(listed.as<GraphicItem*>(0)->id, 3);
    EXPECT_EQ(listed.as<GraphicItem*>(1)->id, 7);
    listed.release();

    table_.clear();
    EXPECT_EQ(table_.get(7), nullptr);
    EXPECT_EQ(table_.template_count(), 0);
    EXPECT_STREQ(table_.slots[7].name, "Stumps") << "slots keep their fields, only the bits go";
}

TEST_F(GraphicTableTest, OtherVersionsAndEmptyFilesLoadNothing) {
    for (uint8_t version : {3, 5}) {
        put(GraphicsFileWriter(version).build({{1, "a", 0, StreamWriter().end()}}, {}));
        load();
        EXPECT_EQ(table_.get(1), nullptr) << "version " << int(version);
        // Without this, a record let in by version 3 would still be there for the version 5 check
        // and blur which one failed.
        table_.clear();
    }
    put(GraphicsFileWriter().build({}, {}));
    load();
    EXPECT_EQ(table_.get(1), nullptr);
    // No file system, or no file: nothing.
    GraphicTable other;
    ServiceRegistry empty;
    other.load_file(&empty);
    files_.files.clear();
    load();
    EXPECT_EQ(table_.get(1), nullptr);
}

TEST_F(GraphicTableTest, DamagedFilesNeverWriteOutsideTheTable) {
    // Ids 0, 1024 and -5 have no usable slot, and their records come before the good one, so
    // refusing them must still step over their bytes to reach id 9.
    std::vector<uint8_t> file = GraphicsFileWriter().build(
        {{0, "zero", 0, {1}}, {1024, "far", 0, {1}}, {-5, "neg", 0, {1}}, {9, std::string(80, 'N'), 0, {1}}},
        {{0, {1}}, {33, {1}}, {1, {0x06, 1, 2, 3, 4, 1}}});
    put(file);
    load();
    EXPECT_EQ(table_.get(0), nullptr);
    ASSERT_NE(table_.get(9), nullptr);
    EXPECT_EQ(std::string(table_.get(9)->name), std::string(63, 'N')) << "names end at byte 63";
    ASSERT_EQ(table_.template_count(), 1) << "kinds 0 and 33 are skipped";
    // A template's id is its position in the file, not its index in the table: two skipped records
    // leave this one at index 0 with id 2.
    EXPECT_EQ(table_.template_at(0).id, 2);

    // Cut inside the last record's stream: what was whole stays, the rest is not read.
    table_.clear();
    const std::vector<uint8_t> two = GraphicsFileWriter().build({{1, "a", 0, StreamWriter().end()}, {2, "b", 0, StreamWriter().end()}}, {});
    // The seven bytes dropped are the four of the template count and the last three of record 2's
    // seven-byte stream.
    put(std::vector<uint8_t>(two.begin(), two.end() - 7));
    load();
    EXPECT_NE(table_.get(1), nullptr);
    EXPECT_EQ(table_.get(2), nullptr);

    // A length far beyond the file.
    table_.clear();
    std::vector<uint8_t> huge = GraphicsFileWriter().build({{1, "a", 0, {}}}, {});
    huge.resize(huge.size() - 4);  // drop the template count
    // The name ends at offset 73, where the flag byte sits, so the length fills offsets 74 to 77,
    // the last bytes of the file. No stream byte follows it.
    huge[1 + 4 + 4 + 64 + 1] = 0xFF;
    huge[1 + 4 + 4 + 64 + 4] = 0x7F;  // length 0x7F0000FF
    put(huge);
    load();
    EXPECT_EQ(table_.get(1), nullptr);
}

TEST_F(GraphicTableTest, AFileLargerThanOneChunkIsReadInChunks) {
    std::vector<GraphicsFileWriter::Builtin> records;
    // Each stream is filled with its own id, so the check of byte 39999 also notices data taken
    // from a neighbouring record.
    for (int32_t i = 1; i <= 3; ++i) records.push_back({i, "big", 0, std::vector<uint8_t>(40000, static_cast<uint8_t>(i))});
    put(GraphicsFileWriter().build(records, {}));
    load();
    for (int32_t i = 1; i <= 3; ++i) {
        ASSERT_NE(table_.get(static_cast<uint32_t>(i)), nullptr);
        EXPECT_EQ(uint32_t{table_.get(static_cast<uint32_t>(i))->data->used}, 40000u);
        EXPECT_EQ(table_.get(static_cast<uint32_t>(i))->data->bytes()[39999], i);
    }
    EXPECT_GE(files_.reads, 2);
}

TEST(GraphicItemTest, CopiesNamesAndCategories) {
    GraphicItem a;
    EXPECT_EQ(a.header.b2, 5);
    EXPECT_EQ(a.header.ref_a, -1);
    EXPECT_FALSE(graphic_header_is_set(a.header));
    a.set_name("Scoreboard");
    a.rename_with_suffix();
    EXPECT_STREQ(a.name, "S-userdraw");
    a.set_name(std::string(80, 'x').c_str());
    EXPECT_EQ(std::string(a.name).size(), 63u);
    a.set_category(3, true);
    EXPECT_TRUE(a.has_category(3));
    a.set_category(3, false);
    EXPECT_FALSE(a.has_category(3));
    // Bit 40 does not exist in a 32-bit mask; the answer must be false rather than the result of
    // an oversized shift.
    EXPECT_FALSE(a.has_category(40));

    GraphicData* small = GraphicData::allocate(4);
    GraphicData* large = GraphicData::copy_of(reinterpret_cast<const uint8_t*>("abcdefgh"), 8);
    GraphicItem s, l;
    s.data = small;
    l.data = large;
    l.id = 2000;
    EXPECT_FALSE(s.copy_from(l, true)) << "a block is copied only into one as large";
    EXPECT_EQ(s.id, 2000) << "the fields are copied all the same";
    EXPECT_EQ(uint32_t{s.data->capacity}, 4u);
    EXPECT_TRUE(l.copy_from(s, true));
    EXPECT_EQ(uint32_t{l.data->capacity}, 4u) << "the smaller block's header and bytes";
    // The items only borrowed these blocks, so each is released once, through the pointer it was
    // allocated with.
    GraphicData::release(small);
    GraphicData::release(large);
    EXPECT_TRUE(graphic_id_is_builtin(0));
    EXPECT_TRUE(graphic_id_is_user(1024));
}

}  // namespace
