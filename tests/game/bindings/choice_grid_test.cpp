// The choice grid component over test blobs, the entry list schemas and the small value classes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/bindings/choice_grid.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/choice_blob_writer.h"
#include "tests/support/script_fixture.h"

namespace {

class ChoiceGrids : public ScriptFixture {
protected:
    // Reaches the native store behind the script global "store", so a test must create that global
    // with run before its first put. The stack slot is popped at once, but the global still refers
    // to the store and keeps the pointer usable.
    void put(const std::string& name, const std::string& bytes) {
        lua_getglobal(L, "store");
        auto* store = static_cast<BlobStore*>(LuaBinding::to_native(L, &g_blob_store_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        ASSERT_TRUE(store->put(name.data(), name.size(), bytes.data(), bytes.size()));
    }
};

TEST_F(ChoiceGrids, CopiesGridsValuesAndRowsInTheFixedOrder) {
    run("store = BlobStore()");
    std::vector<choice_blob::ChoiceEntry> a(2), b(1);
    a[0].name = "x", a[1].name = "y", b[0].name = "z";
    // Native indexes count from 0 and the script's from 1, so this field is read back as record(1,
    // 2, 36).value_6: grid a, second entry, last column, sixth value.
    a[1].records[35][5] = 77;
    b[0].records[0][0] = -5;
    put("a", choice_blob::choice_table(a, {}));
    put("b", choice_blob::choice_table(b, {}));
    std::vector<float> r(36, 0.0f);
    r[35] = 2.5f;
    put("v", choice_blob::value_table({{"p", {1, 2}}, {"q", r}}));
    // The table holds the rows out of order and lacks "middle".
    put("rows", choice_blob::row_table({{"final", {5}}, {"late", {4}}, {"base", {1}}, {"early", {2}}}));
    run("g = ChoiceGrid() size = g:instance_size() "
        "g:copy_choice_grids(ChoiceTable(store, 'a'), ChoiceTable(store, 'b')) "
        "g:copy_value_grid(ChoiceValueTable(store, 'v')) g:copy_named_rows(NamedRowTable(store, 'rows'))");
    // Two grids of 240 entries, each entry being 36 columns of six 4-byte values (864 bytes), make
    // up 414720 of these bytes.
    EXPECT_EQ(number("size"), 450008);
    EXPECT_TRUE(truth("ChoiceGrid().count_a == 0 and ChoiceGrid():record(1, 1, 1) == nil"));
    EXPECT_TRUE(truth("g.count_a == 2 and g.count_b == 1"));
    EXPECT_EQ(number("g:record(1, 2, 36).value_6"), 77);
    EXPECT_EQ(number("g:record(2, 1, 1).value_1"), -5);
    // Grid b received one entry, so its second entry lies past count_b and reads as nil.
    EXPECT_TRUE(truth("g:record(2, 2, 1) == nil"));
    EXPECT_EQ(number("g:value(2, 36)"), 2.5);
    EXPECT_EQ(number("g:value(1, 2)"), 2);
    // The slots run base, early, middle, late, final whatever the blob's order. A missing name
    // leaves its slot at 0 and does not move later rows up: late stays in row 4.
    for (int row = 1; row <= 5; ++row) {
        const double expected[5] = {1, 2, 0, 4, 5};
        EXPECT_EQ(number("g:row_value(" + std::to_string(row) + ", 1)"), expected[row - 1]) << row;
    }
}

TEST(ChoiceGridCopies, EntryCountsAreClampedToTheGrids) {
    // A table declaring 300 grid entries copies 240 (the blob is made large enough to pass its checks).
    std::vector<choice_blob::ChoiceEntry> entries(1);
    entries[0].name = "n";
    std::string bytes = choice_blob::choice_table(entries, {});
    // Taken before the resize, because the old end of the blob becomes the start of the new grid.
    // The words at bytes 20 and 24 then have to name that offset and the count of 300, which
    // matches the 259200 appended bytes.
    const uint32_t grid = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + 300 * 864, '\x01');
    const uint32_t count = 300;
    std::memcpy(&bytes[20], &grid, 4);
    std::memcpy(&bytes[24], &count, 4);
    BlobStore store;
    ASSERT_TRUE(store.put("big", 3, bytes.data(), bytes.size()));
    ChoiceTable t;
    const char* error = nullptr;
    ASSERT_TRUE(t.open(&store, "big", 3, &error));
    ASSERT_TRUE(t.validate());
    auto g = std::make_unique<ChoiceGrid>();
    std::memset(g.get(), 0, sizeof *g);
    g->copy_choice_grids(t, t);
    EXPECT_EQ(g->count_a, 240);
    // The last value of the last column of entry 240 shows that the copy fills the grid to its
    // end. Four filler bytes of 0x01 make up this integer.
    EXPECT_EQ(g->grid_b[239][35].values[5], 0x01010101);
}

Entry28List50 sample_list() {
    Entry28List50 list{};
    for (int i = 0; i < 50; ++i) {
        list.items[i].first = 100 + i;
        // Quarter steps are exact in a float, so the tests can compare for equality: item 49,
        // value 4 is 49 + 0.25 * 4 = 50.
        for (int k = 0; k < 5; ++k) list.items[i].values[k] = float(i) + 0.25f * float(k);
        list.items[i].flag = static_cast<uint8_t>(i % 2);
    }
    list.unsaved = 9;
    list.tail = -42;
    return list;
}

TEST(Entry28ListSchema, SavesFiftyAndReadsAtMostFifty) {
    const Entry28List50 list = sample_list();
    const std::vector<uint8_t> blob = blob_test::save(kEntry28ListRecord, &list);
    ASSERT_FALSE(blob.empty());
    const long count_pos = blob_test::root_field_pos(blob, "Entry28List50", "entries_used");
    ASSERT_GE(count_pos, 0);
    EXPECT_EQ(blob[count_pos] | (blob[count_pos + 1] << 8), 50);
    Entry28List50 back{};
    // Differs from the 9 in the saved list, so a load that wrote this field would show.
    back.unsaved = 3;
    ASSERT_EQ(blob_test::load(kEntry28ListRecord, &back, blob).status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(back.items[49].first, 149);
    EXPECT_EQ(back.items[49].values[4], 50.0f);
    EXPECT_EQ(back.items[49].flag, 1);
    EXPECT_EQ(back.tail, -42);
    EXPECT_EQ(back.unsaved, 3);  // not saved, not touched

    // Another build saved 60 items with a count of 60 and a double for value_2: 50 are read and
    // the double arrives as a float.
    std::vector<uint8_t> wide = blob_test::reshape(blob, "Entry28List50",
                                                   {{"Entry28List50", "entries_items", false, 0, 60},
                                                    {"Entry28", "value_2", false, 65011, 0}});
    // Reshaping can move fields, so the position is looked up again in the new blob. Setting the
    // low byte is enough: the saved count of 50 left the high byte 0, and 60 fits in one byte.
    const long wide_count = blob_test::root_field_pos(wide, "Entry28List50", "entries_used");
    ASSERT_GE(wide_count, 0);
    wide[wide_count] = 60;
    Entry28List50 more{};
    more.items[50 - 1].first = 0;
    ASSERT_EQ(blob_test::load(kEntry28ListRecord, &more, wide).status, SchemaLoadStatus::Loaded);
    EXPECT_EQ(more.items[49].first, 149);
    EXPECT_EQ(more.items[7].values[1], 7.25f);
    // The ten surplus items must be passed over without disturbing the field that follows the
    // array.
    EXPECT_EQ(more.tail, -42);
}

class SmallValues : public ScriptFixture {};

TEST_F(SmallValues, Float9AndPointValue) {
    run("f = Float9() f.v9 = 3.5 p = PointValue() p.point = Float4ValueA(1, 2, 3, 4)");
    EXPECT_TRUE(truth("f.v1 == 0 and f.v9 == 3.5 and p.point.w == 4"));
}

}  // namespace

namespace {

class NamedObjects : public ScriptFixture {};

TEST_F(NamedObjects, KeepTheirObjectNameAndMembers) {
    run("x = Float4ValueA(1, 2, 3, 4) a = BoundNamedObjectA(x, 'first') b = BoundNamedObjectB(x) "
        "a.member = b a.typed = x b.member = 'anything'");
    EXPECT_TRUE(truth("a.object.z == 3 and a.name == 'first' and b.name == ''"));
    EXPECT_TRUE(truth("a.member == b and a.typed.w == 4 and b.member == 'anything'"));
    EXPECT_FALSE(run_error("BoundNamedObjectB(5)").empty());
    // In Lua a full collection first runs the finalizers of dropped userdata, and a later one
    // frees their memory, so two passes cover both. Nothing is compared afterwards; the step only
    // has to complete.
    run("a = nil b = nil collectgarbage() collectgarbage()");
}

}  // namespace
