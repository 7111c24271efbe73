/*
 * Builds small binary files in memory and checks how the listing table and the byte sheet read
 * them, both from C++ and through their script classes. A little-endian writer produces the bytes,
 * which are stored under the path that the loader opens and served through a device map. The
 * listing fixture loads one table in its setup and hands that same object to the scripts as a
 * global. The byte sheet scripts instead create their own sheet and load it through the exposed
 * device map. Report output is silenced wherever the listing table is loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/data/tags/byte_sheet.h"
#include "game/data/tags/listing_table.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/support/script_fixture.h"

// The class object is defined in another source file, and the fixture needs its descriptor to push
// an existing table to the scripts.
extern LuaBoundClass g_listing_table_class;

namespace {

// The report function is a global shared by the whole test program, so the destructor puts the old
// one back; otherwise later tests would lose their reports.
struct Silence {
    DataFileReportFn saved = g_data_file_report;
    Silence() {
        g_data_file_report = [](DataFileProblem, const char*, const char*) {};
    }
    ~Silence() { g_data_file_report = saved; }
};

// One entry takes 53 bytes: two single bytes, two texts of exactly 24 bytes and three single
// bytes. The order of the writes is the file layout.
LeWriter& listing_entry(LeWriter& w, uint8_t id, uint8_t category, const std::string& t1, const std::string& t2,
                        uint8_t kind, uint8_t category_2, uint8_t number) {
    w.u8(id).u8(category).text(t1, 24).text(t2, 24).u8(kind).u8(category_2).u8(number);
    return w;
}

class ListingScript : public ScriptFixture {
protected:
    MemoryFiles files;
    ListingTable table;
    // As a member, this keeps reports quiet from before the load in SetUp until the fixture is
    // destroyed.
    Silence quiet;
    void SetUp() override {
        ScriptFixture::SetUp();
        table.init();
        LeWriter w;
        // The file opens with a single byte and a 32-bit entry count, here 4, and the entries
        // follow without padding. Id 7 appears twice on purpose, to show which one a search
        // returns.
        w.u8(1).u32(4);
        listing_entry(w, 7, 2, "abc", "second", 1, 3, 9);
        listing_entry(w, 8, 0, "x", "y", 0, 0, 0);
        listing_entry(w, 7, 2, "dup", "", 2, 1, 1);
        // A text of three letters, a zero and stray bytes, and a text of 24 characters.
        w.u8(9).u8(2);
        w.bytes.insert(w.bytes.end(), {'a', 'b', 'c', 0, 'z', 'z'});
        // The six bytes above and these 18 fill the 24-byte field exactly, so the next text starts
        // where the loader expects it. The second text uses its whole field and has no terminator
        // in the file.
        w.fill('q', 18).text(std::string(24, 'w'), 24).u8(0).u8(0).u8(0);
        w.u32(3);
        // Each parameter block is 10 bytes: 16, 32, 16 and 16 bits, low byte first. For k = 2 they
        // are 0x0103, 100002, 2 and 0xFFFF.
        for (uint16_t k = 0; k < 3; ++k) {
            w.bytes.push_back(static_cast<uint8_t>(k + 1));
            w.bytes.push_back(0x01);  // param_a = 0x01kk
            w.u32(100000u + k);
            w.bytes.insert(w.bytes.end(), {static_cast<uint8_t>(k), 0, 0xFF, 0xFF});
        }
        files.files[kListingTablePath] = w.bytes;
        table.load(files.map());
        LuaBinding::push_object(L, &g_listing_table_class.descriptor, &table);
        lua_setglobal(L, "listing");
    }
    void TearDown() override {
        // The script side is torn down first, because it holds the table as a global and must not
        // outlive the records that release frees.
        ScriptFixture::TearDown();
        table.release();
    }
};

TEST_F(ListingScript, RecordsAndParametersLoadAsWritten) {
    ASSERT_EQ(table.entries.count, 4);
    const DataTableItem& odd = table.record(3);
    // The remaining 21 bytes of this array are zero, so the comparison demands that the 'z' and
    // 'q' bytes after the terminator are cleared on load.
    const char expected_text[24] = {'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(odd.text_1, expected_text, 24), 0);
    // A text that fills its field loses its 24th character to the terminator, leaving 23.
    EXPECT_EQ(std::string(odd.text_2), std::string(23, 'w'));
    ASSERT_EQ(table.kind_params.count, 3);
    const ListingKindParams* p = table.params_at(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->param_a, 0x0103);
    EXPECT_EQ(p->param_b, 100002u);
    EXPECT_EQ(p->param_c, 2);
    EXPECT_EQ(p->param_d, 0xFFFF);
    // There are three parameter blocks, at 0 to 2, and an index one past the last gives null.
    EXPECT_EQ(table.params_at(3), nullptr);
    // Two entries have id 7, and the first one in file order is found.
    EXPECT_EQ(std::string(table.find_by_id(7)->text_1), "abc");
    EXPECT_EQ(table.find_by_id(200), nullptr);
}

TEST_F(ListingScript, ListFiltersByCategoryInFileOrder) {
    EXPECT_EQ(number("#listing:list()"), 4);
    EXPECT_EQ(number("#listing:list(nil)"), 4);
    run("c2 = listing:list(ListingCategory[2])");
    EXPECT_EQ(number("#c2"), 3);
    // The entries of category 2 are the first, third and fourth, and their first texts join to
    // "abc", "dup", "abc".
    EXPECT_EQ(text("c2[1].text_1 .. c2[2].text_1 .. c2[3].text_1"), "abcdupabc");
    EXPECT_EQ(number("#listing:list(0)"), 1);
    EXPECT_EQ(text("listing:find(7).text_2"), "second");
    EXPECT_EQ(text("listing:find(263).text_1"), "abc");  // low 8 bits: 263 is 7
    EXPECT_TRUE(truth("listing:find(42) == nil"));
    EXPECT_EQ(number("listing:find(7).number"), 9);
    EXPECT_TRUE(truth("listing:find(7).category == ListingCategory[2] and listing:find(7).kind == ListingKind[1]"));
    EXPECT_EQ(number("listing:params_for(ListingKind[1]).param_b"), 100001);
    // An unknown kind or category raises an error, unlike an unknown id, which gives nil.
    EXPECT_NE(run_error("listing:params_for(3)").find("listing kind"), std::string::npos);
    EXPECT_NE(run_error("listing:list(4)").find("listing category"), std::string::npos);
}

TEST_F(ListingScript, ANewRecordHasTheDefaults) {
    run("r = ListingRecord()");
    EXPECT_TRUE(truth("r.id == 255 and r.number == 0 and r.text_1 == '' and r.text_2 == ''"));
    EXPECT_TRUE(truth("getmetatable(r) == DataTableItem and ListingRecord == DataTableItem"));
    DataTableItem rec;
    rec.init();
    // A new record starts with category 4 and kind 3, the same values that list and params_for
    // refuse, so it belongs to no category or kind until it is filled in.
    EXPECT_EQ(rec.category, 4);
    EXPECT_EQ(rec.kind, 3);
    EXPECT_EQ(rec.category_2, 4);
}

TEST(ListingTexts, KeysHaveTheirLengthsAndOtherValuesGiveTheEmptySlot) {
    const size_t a[] = {25, 20, 25, 20}, b[] = {37, 34, 32, 33};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::strlen(kListingCategoryTextKeys[i]), a[i]);
        EXPECT_EQ(std::strlen(kListingCategory2TextKeys[i]), b[i]);
    }
    // Without a text table the lookup reports the missing key by its text.
    EXPECT_NE(std::string(text_for_kind_a(2)->c_str()).find(kListingCategoryTextKeys[2]), std::string::npos);
    EXPECT_NE(std::string(text_for_kind_b(1)->c_str()).find(kListingCategory2TextKeys[1]), std::string::npos);
    // Values outside the four keys still give a string object, an empty one, so the result can be
    // dereferenced.
    EXPECT_EQ(text_for_kind_a(4)->length(), 0u);
    EXPECT_EQ(text_for_kind_b(255)->length(), 0u);
}

TEST(ListingLoad, ACountPastTheEndOfTheFileKeepsTheWholeEntries) {
    Silence quiet;
    MemoryFiles files;
    LeWriter w;
    // The count claims far more entries than the file holds. One whole entry of 53 bytes follows,
    // then 10 bytes that can't make a second, so one entry is kept and nothing is left for the
    // parameters.
    w.u8(0).u32(0x7FFFFFFF);
    listing_entry(w, 1, 0, "a", "b", 0, 0, 0);
    w.fill(0, 10);
    files.files[kListingTablePath] = w.bytes;
    ListingTable t;
    t.init();
    t.load(files.map());
    EXPECT_EQ(t.entries.count, 1);
    EXPECT_EQ(t.kind_params.count, 0);
    t.release();
}

class ByteSheetScript : public ScriptFixture {
protected:
    MemoryFiles files;
    void expose_devices() {
        LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
        lua_setglobal(L, "devices");
    }
};

TEST_F(ByteSheetScript, LoadKeepsTheLastColumnsOfTheThirdGrid) {
    LeWriter w;
    w.u32(0xDEADBEEF);
    // Each of the first two grids takes 8 * 39 = 312 bytes. The third is saved with 18 columns a
    // row, so the file has 4 + 624 + 144 = 772 bytes.
    for (int i = 0; i < 2 * 312; ++i) w.u8(static_cast<uint8_t>(i % 251));
    for (int i = 0; i < 8 * 18; ++i) w.u8(static_cast<uint8_t>(200 + i % 50));
    ASSERT_EQ(w.bytes.size(), 772u);
    files.files[kByteSheetPath] = w.bytes;
    ByteSheet sheet;
    // The fill marks the bytes that the load doesn't write. Columns 18 to 38 of the third grid
    // aren't in the file and must still hold 0x11.
    std::memset(&sheet, 0x11, sizeof sheet);
    sheet.load(files.map());
    EXPECT_EQ(sheet.grid_1.rows[0].bytes[0], 0);
    EXPECT_EQ(sheet.grid_2.rows[7].bytes[38], (2 * 312 - 1) % 251);
    for (const ByteRow39& row : sheet.grid_3.rows) {
        for (int c = 18; c < 39; ++c) ASSERT_EQ(row.bytes[c], 0x11);
    }
    // The rows of the third grid are packed at 18 bytes in the file, so row 1 starts with byte 18
    // of its data, which is 218.
    EXPECT_EQ(sheet.grid_3.rows[1].bytes[0], 200 + 18);

    expose_devices();
    run("s = ByteSheet() s:load(devices)");
    // Script positions start at 1, so this is the last column of the last row. It reads 0 because
    // a sheet created by a script starts zeroed.
    EXPECT_EQ(number("s.grid_3:get(8):get(39)"), 0);
    EXPECT_EQ(number("s.grid_3:get(8):get(18)"), 200 + (8 * 18 - 1) % 50);
    EXPECT_EQ(number("s.grid_2.count + s.grid_2:get(1).count"), 47);
}

TEST_F(ByteSheetScript, RowsAreReferencesAndCellsKeepTheLowByte) {
    run("s = ByteSheet() row = s.grid_1:get(2) row:set(3, 300) row:set(4, -1)");
    EXPECT_EQ(number("s.grid_1:at(2):get(3)"), 44);
    EXPECT_EQ(number("s.grid_1:get(2):get(4)"), 255);
    run("items = row.items n = 0 for i, v in row:iterate() do n = n + 1 end");
    EXPECT_TRUE(truth("#items == 39 and items[3] == 44 and n == 39"));
    // Setting a row copies its bytes, so the later change of the source to 10 doesn't reach the
    // sheet. Getting a row, in contrast, gives a reference into the grid.
    run("src = ByteRow39() src:set(1, 9) s.grid_1:set(5, src) src:set(1, 10)");
    EXPECT_EQ(number("s.grid_1:get(5):get(1)"), 9);
    // Source and destination are the same row here, and its contents must survive the copy.
    run("s.grid_1:set(2, s.grid_1:get(2))");
    EXPECT_EQ(number("s.grid_1:get(2):get(3)"), 44);
    run("g = ByteGrid() g:get(1):set(1, 77) s.grid_3 = g");
    EXPECT_EQ(number("s.grid_3:get(1):get(1)"), 77);
    for (const char* code : {"row:get(0)", "row:get(40)", "row:set(40, 1)", "s.grid_1:get(9)"})
        EXPECT_NE(run_error(code).find("position out of range"), std::string::npos) << code;
    // The iterator takes the last position as its state: after 39 there is no next cell, and a
    // negative state ends the loop instead of reading before the row.
    EXPECT_TRUE(truth("row:iterate()(row, -1) == nil and row:iterate()(row, 39) == nil"));
    EXPECT_EQ(number("ByteSheetCode.__count"), 8);
}

}  // namespace
