/*
 * Checks loading and lookup of the catalogue from files held in memory. The tests write an
 * attribute file with CatWriter and row files with rows(), then call load, which takes the entries
 * from the first and the rows for the row keys that those entries name from the others. Lookups by
 * key and by row key then read the loaded table. init comes before load, and release ends the
 * table's use; the last test drives the same load and lookups from Lua.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "game/data/defs/catalogue_table.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_catalogue_table_class;

namespace {

// Name lengths by value, as the catalogue's vocabulary fixes them.
const uint32_t kKeyLengths[135] = {
    9, 6, 5, 8, 8, 6, 6, 8, 12, 6, 11, 7, 10, 10, 5, 10, 8, 6, 6, 5, 7, 6, 5, 6, 10, 8, 7, 9, 7, 5,
    7, 8, 10, 11, 11, 10, 16, 15, 9, 14, 10, 7, 7, 10, 9, 6, 6, 11, 10, 10, 15, 9, 8, 11, 9, 8, 9, 6, 9, 4,
    10, 11, 7, 7, 4, 6, 7, 7, 6, 12, 8, 5, 12, 12, 9, 8, 13, 5, 13, 8, 6, 8, 9, 7, 14, 8, 6, 5, 6, 4,
    7, 8, 6, 6, 7, 8, 7, 6, 6, 8, 5, 10, 6, 6, 8, 6, 7, 10, 7, 6, 9, 8, 6, 10, 10, 7, 6, 9, 7, 6,
    5, 8, 5, 6, 5, 15, 10, 7, 12, 9, 11, 7, 4, 9, 12};
const uint32_t kGroupLengths[34] = {9, 7, 11, 8, 18, 8, 11, 5, 8, 10, 8, 10, 10, 12, 6, 6, 7,
                                    8, 14, 11, 7, 5, 4, 9, 5, 7, 8, 7, 6, 5, 6, 5, 7, 5};

// Hides the base's u32 with a version that returns CatWriter&, so calls can be chained. A double
// goes out as two words, low word first.
struct CatWriter : LeWriter {
    CatWriter& u32(uint32_t v) {
        LeWriter::u32(v);
        return *this;
    }
    CatWriter& f32(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return u32(w);
    }
    CatWriter& f64(double d) {
        uint64_t w;
        std::memcpy(&w, &d, 8);
        u32(static_cast<uint32_t>(w));
        return u32(static_cast<uint32_t>(w >> 32));
    }
    // The argument order is the file's field order: six 32-bit values and two doubles, 40 bytes in
    // all.
    CatWriter& record(uint32_t key, uint32_t group, uint32_t row_key, uint32_t tier, float weight, uint32_t flag,
                      double a, double b) {
        return u32(key).u32(group).u32(row_key).u32(tier).f32(weight).u32(flag).f64(a).f64(b);
    }
};

std::string lower_path(int key) {
    std::string name = catalogue_key_text(key);
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return "tables/catalogue/" + name + ".bin";
}

// A row count, then ten floats for each row. Value v of row i is base + 10 * i + v, so a test can
// tell exactly which row and column it read.
std::vector<uint8_t> rows(int n, float base) {
    CatWriter w;
    w.u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i)
        for (int v = 0; v < 10; ++v) w.f32(base + static_cast<float>(i * 10 + v));
    return w.bytes;
}

class CatalogueTest : public testing::Test {
protected:
    // The report function is global, so it is saved here and put back in TearDown; otherwise the
    // silent one set by SetUp would stay in force for later tests.
    DataFileReportFn saved = g_data_file_report;
    MemoryFiles files;
    std::unique_ptr<CatalogueTable> table = std::make_unique<CatalogueTable>();
    void SetUp() override {
        g_data_file_report = [](DataFileProblem, const char*, const char*) {};
        table->init();
    }
    void TearDown() override {
        table->release();
        g_data_file_report = saved;
    }
};

TEST_F(CatalogueTest, NamesHaveTheirLengthsAndGroupsShareFiveKeyNames) {
    for (int v = 0; v < 135; ++v) EXPECT_EQ(table->key_names[v]->length(), kKeyLengths[v]) << v;
    for (int v = 0; v < 34; ++v) EXPECT_EQ(table->group_names[v]->length(), kGroupLengths[v]) << v;
    for (auto [g, k] : {std::pair{17, 52}, {23, 58}, {27, 62}, {30, 65}, {32, 67}})
        EXPECT_EQ(table->group_names[g], table->key_names[k]);
    EXPECT_EQ(table->key_index(table->key_names[40]), 40);
    // Identity, not text: a handle that is not one of the interned names is not found.
    NameHandle fake{};
    EXPECT_EQ(table->key_index(&fake), kCatalogueNoKey);
    EXPECT_FALSE(table->has_key_name(&fake));
}

TEST_F(CatalogueTest, LaterRecordsWinAndRowFilesAreReadOncePerRowKey) {
    CatWriter w;
    // Five records make four entries, because 0x107 is cut to its low byte, 7, and replaces the
    // first record. Entries 7, 3 and 9 then all name row key 20, whose file must be opened only
    // once.
    w.u32(5);
    w.record(7, 1, 135, 1, 0.5f, 0, 2.0, 3.0);
    w.record(0x107, 9, 20, 2, 1.5f, 1, 4.0, 5.0);  // key 7 again (low byte)
    w.record(3, 2, 20, 0, 0, 0, 0, 0);
    w.record(9, 2, 20, 0, 0, 0, 0, 0);
    w.record(200, 5, 11, 0, 0, 0, 0, 0);  // above 134: stored, never visited for rows
    files.files[kCatalogueAttributePath] = w.bytes;
    files.files[lower_path(20)] = rows(14, 100.0f);
    files.files[lower_path(11)] = rows(1, 0.0f);
    table->load(files.map());
    EXPECT_EQ(table->entries.count(), 4);
    const CatalogueEntry* seven = table->entry(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->group, 9);
    EXPECT_EQ(seven->row_key, 20);
    EXPECT_FLOAT_EQ(seven->weight, 1.5f);
    EXPECT_DOUBLE_EQ(seven->param_b, 5.0);
    EXPECT_EQ(table->flag_of(7), 1);
    EXPECT_EQ(table->group_of(200), 5);
    EXPECT_EQ(table->group_of(8), kCatalogueNoGroup);
    EXPECT_EQ(table->flag_of(8), kCatalogueNoFlag);
    const CatalogueRowSet* set = table->rows_of(20);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 12);  // the first 12 of 14 rows
    // Row 11, column 9 lies 11 * 10 + 9 = 119 above the base.
    EXPECT_FLOAT_EQ(set->rows[11].values[9], 100.0f + 119);
    EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), lower_path(20)), 1);
    // The file for row key 11 exists, but key 200 lies outside the keys 0 to 134 that are visited
    // for rows.
    EXPECT_EQ(table->rows_of(11), nullptr);  // only key 200 names it
    EXPECT_EQ(table->row_sets.count(), 1);
}

TEST_F(CatalogueTest, AMissingRowFileLeavesOnlyItsKeyWithoutRows) {
    CatWriter w;
    w.u32(2).record(1, 0, 30, 0, 0, 0, 0, 0).record(2, 0, 31, 0, 0, 0, 0, 0);
    files.files[kCatalogueAttributePath] = w.bytes;
    files.files[lower_path(31)] = rows(2, 1.0f);
    table->load(files.map());
    EXPECT_EQ(table->rows_of(30), nullptr);
    ASSERT_NE(table->rows_of(31), nullptr);
    EXPECT_EQ(table->rows_of(31)->count, 2);
    for (char c : lower_path(31)) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
}

TEST_F(CatalogueTest, MoreDistinctKeysThanTheMapHoldsStopTheLoad) {
    CatWriter w;
    w.u32(256);
    // Keys are written in rising order, so the 135 that fit are 0 to 134, and the record with key
    // 135 is where loading stops.
    for (uint32_t k = 0; k < 256; ++k) w.record(k, 1, 135, 0, 0, 0, 0, 0);
    files.files[kCatalogueAttributePath] = w.bytes;
    table->load(files.map());
    EXPECT_EQ(table->entries.count(), 135);
    EXPECT_EQ(table->group_of(134), 1);
}

class CatalogueScript : public ScriptFixture {};

TEST_F(CatalogueScript, ScriptsQueryGroupsAndFlags) {
    MemoryFiles files;
    auto table = std::make_unique<CatalogueTable>();
    table->init();
    CatWriter w;
    w.u32(1).record(4, 17, 135, 0, 0, 1, 0, 0);
    files.files[kCatalogueAttributePath] = w.bytes;
    LuaBinding::push_object(L, &g_catalogue_table_class.descriptor, table.get());
    lua_setglobal(L, "cat");
    LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
    lua_setglobal(L, "devices");
    run("cat:load(devices)");
    EXPECT_TRUE(truth("cat:group_of(CatalogueKey[4]) == CatalogueGroup[17]"));
    // A key can be given as an enum member or as a plain number.
    EXPECT_TRUE(truth("cat:flag_of(4) == CatalogueFlag[1]"));
    EXPECT_EQ(number("CatalogueKey.__count + CatalogueGroup.__count"), 169);
    // 135 is the first number past the keys, and a script gets an error for it instead of a
    // no-group answer.
    EXPECT_NE(run_error("cat:group_of(135)").find("catalogue key"), std::string::npos);
    table->release();
}

}  // namespace
