// Gated entries: the data file (written here field by field), the index by id, availability and
// the script classes over a table read from memory.
#include "game/state/entries/gated_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/modules/entry_owner.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/support/script_fixture.h"

namespace {

// Writes the file as the loader expects it: a leading word and an entry count, then the records
// one after another. The count is passed in separately from the calls to `entry`, so a test can
// state more entries than it writes.
struct EntryFile : LeWriter {
    explicit EntryFile(uint32_t count) { u32(0xABCD1234).u32(count); }
    EntryFile& entry(uint32_t id, const std::string& code, const std::string& name, uint32_t threshold, uint32_t key,
                     uint8_t flag) {
        // The code fills a fixed 20 bytes, while the name is stored as a length followed by
        // exactly that many bytes. A wrong name length therefore shifts everything after it.
        u32(id).text(code, 20).u32(static_cast<uint32_t>(name.size()));
        for (char c : name) u8(static_cast<uint8_t>(c));
        u32(threshold).u32(key).u8(flag);
        return *this;
    }
};

class GatedEntryTest : public testing::Test {
protected:
    MemoryFiles files;
    std::unique_ptr<GatedEntryTable> table = std::make_unique<GatedEntryTable>();
    void SetUp() override { table->init(); }
    void TearDown() override { table->clear(); }
    // Replaces the stored file on each call, so one test can load several versions into the same
    // table.
    bool load(const EntryFile& f) {
        files.files[kGatedEntryFilePath] = f.bytes;
        return table->load(&files);
    }
};

// Uses the stored length and not a terminating zero to build the string.
std::string text(const NameHandle* n) { return std::string(n->c_str(), n->length()); }

TEST_F(GatedEntryTest, FieldsCodesNamesAndTheIndexOfRepeatedIds) {
    EntryFile f(3);
    f.entry(7, "abc", "Grand Stand", 5, 12, 1)
        .entry(299, std::string(20, 'Z'), "X", 0xFFFFFFFF, 3, 0)  // code without a zero byte
        .entry(7, "later", "again", 1, 2, 0);
    ASSERT_TRUE(load(f));
    ASSERT_EQ(table->count, 3);
    const GatedEntry& a = table->entries[0];
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(std::string(a.code), "abc");
    // A code shorter than its field is followed by a zero. The 20-character code of the next entry
    // has none, which is why it is compared with an explicit length.
    EXPECT_EQ(a.code[3], 0);
    // Names are lower-cased on the way in: the file says "Grand Stand".
    EXPECT_EQ(text(a.name), "grand stand");
    EXPECT_EQ(a.threshold, 5);
    EXPECT_EQ(a.key, 12);
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(std::string(table->entries[1].code, 20), std::string(20, 'Z'));
    // The file's unsigned 0xFFFFFFFF is kept as a signed value, so it reads as -1.
    EXPECT_EQ(table->entries[1].threshold, -1);
    EXPECT_EQ(table->find(7), &table->entries[2]);  // the later entry of id 7
    EXPECT_EQ(table->find(299), &table->entries[1]);
    // The device must get its file back after the load, exactly once.
    EXPECT_EQ(files.closes, 1);
    // Ids on both sides of the stored ones, below zero and beyond the index must all give null and
    // not a neighbouring entry.
    for (int32_t id : {-1, 0, 8, 300, 65535}) EXPECT_EQ(table->find(id), nullptr) << id;
}

TEST_F(GatedEntryTest, ClearAndReloadResetTheIndex) {
    EntryFile f(1);
    f.entry(4, "c", "n", 0, 0, 0);
    ASSERT_TRUE(load(f));
    ASSERT_NE(table->find(4), nullptr);
    // Clearing has to reset the index along with the count, or id 4 would still lead to an entry
    // that is gone.
    table->clear();
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->find(4), nullptr);
    EntryFile g(1);
    g.entry(9, "c", "n", 0, 0, 0);
    ASSERT_TRUE(load(g));
    EXPECT_EQ(table->find(4), nullptr);  // not left pointing at the new entry 0
    EXPECT_EQ(table->find(9), &table->entries[0]);
}

TEST_F(GatedEntryTest, OutOfRangeIdsAndEntriesPast200AreSkipped) {
    // 203 records: one with id 300, which is just past the largest accepted id 299, and 202 usable
    // ones.
    EntryFile f(203);
    f.entry(300, "big", "skipped", 0, 0, 0);
    for (uint32_t i = 0; i < 202; ++i) f.entry(i % 300, "c", "e" + std::to_string(i), 0, i, 0);
    // Leaving records out is not an error, so the load still reports success.
    ASSERT_TRUE(load(f));
    EXPECT_EQ(table->count, 200);
    // The skipped record takes up no slot, so the record with key i lands at index i. Records 200
    // and 201 find the table full and are dropped.
    EXPECT_EQ(table->entries[0].key, 0);
    EXPECT_EQ(table->entries[199].key, 199);
    EXPECT_EQ(table->find(199), &table->entries[199]);
    EXPECT_EQ(table->find(200), nullptr);
}

TEST_F(GatedEntryTest, DamagedFilesStopTheLoadKeepingWholeRecords) {
    {
        EntryFile f(2);  // the second name claims more bytes than remain
        // The second record is written by hand with a name length of 1000 and a single byte behind
        // it. The load fails, but the first record, already read in full, stays.
        f.entry(1, "a", "first", 0, 0, 0).u32(2).text("b", 20).u32(1000).u8('x');
        EXPECT_FALSE(load(f));
        EXPECT_EQ(table->count, 1);
        EXPECT_EQ(text(table->find(1)->name), "first");
    }
    {
        EntryFile f(5);  // a count past the records
        f.entry(1, "a", "first", 0, 0, 0);
        // The file ends where the second of five records should start, which fails in the same
        // way.
        EXPECT_FALSE(load(f));
        EXPECT_EQ(table->count, 1);
    }
    // A missing file and a null device both fail the load. The entry left by the block above is
    // gone afterwards, so a failed load does not keep the earlier contents.
    files.files.clear();
    EXPECT_FALSE(table->load(&files));
    EXPECT_FALSE(table->load(nullptr));
    EXPECT_EQ(table->count, 0);
}

// An owner that records the keys it was asked about.
class AskingOwner : public EntryOwner {
public:
    // Mutable because the overridden query is const yet has to count its calls.
    mutable int asked = 0;
    bool answer = true;
    bool is_available(int32_t) const override {
        ++asked;
        return answer;
    }
};

// An entry opens when the level reaches the threshold, the owner agrees and, if the flag is set,
// `allowed` is true. With threshold 3, level 3 is enough and level 2 is not. Level 9 with the flag
// set stays closed until `allowed` is true, and a refusing owner closes it at any level.
TEST(GatedEntryAvailability, ThresholdFlagAndOwnerAskedFirst) {
    GatedEntry e;
    e.init();
    e.threshold = 3;
    e.key = 8;
    struct Case {
        int32_t level;
        uint8_t flag;
        bool allowed, owner, open;
    } cases[] = {{3, 0, false, true, true},  {2, 0, true, true, false}, {9, 1, false, true, false},
                 {9, 1, true, true, true},   {9, 0, true, false, false}, {-5, 0, true, true, false}};
    for (const Case& c : cases) {
        AskingOwner owner;
        owner.answer = c.owner;
        e.flag = c.flag;
        EXPECT_EQ(e.is_available(c.level, owner, c.allowed), c.open) << c.level << " " << int(c.flag);
        EXPECT_EQ(owner.asked, 1);  // asked even when the threshold alone refuses
    }
    // This entry belongs to no table, so the test has to release it itself to match `init`.
    e.release();
}

class GatedEntryScript : public ScriptFixture {
protected:
    // A member and not a local of SetUp, because the scripts reach its device map through the
    // global `devices` during the whole test.
    MemoryFiles files;
    void SetUp() override {
        ScriptFixture::SetUp();
        EntryFile f(3);
        f.entry(10, "north", "North Gate", 1, 4, 0).entry(11, std::string(20, 'q'), "East", 5, 7, 1).entry(12, "s", "S", 0, 4, 0);
        files.files[kGatedEntryFilePath] = f.bytes;
        LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
        lua_setglobal(L, "devices");
    }
};

TEST_F(GatedEntryScript, IterateFindAndAsk) {
    // Iteration follows file order, which the joined strings below check for ids and names
    // together.
    run("t = GatedEntryTable(); assert(t:load(devices))"
        "ids, names = {}, {}"
        "for i, e in t:entries() do ids[#ids + 1] = e.id; names[#names + 1] = e.name end");
    EXPECT_EQ(text("table.concat(ids, ',')"), "10,11,12");
    EXPECT_EQ(text("table.concat(names, ',')"), "north gate,east,s");
    EXPECT_EQ(text("t:find(11).code"), std::string(20, 'q'));
    // Packs two fields into one number: threshold 5 plus ten times key 7 is 75.
    EXPECT_EQ(number("t:find(11).threshold + 10 * t:find(11).key"), 75);
    EXPECT_TRUE(truth("t:find(11).flag == true and t:find(10).flag == false"));
    // 5000000000 does not fit in 32 bits. It must give nil and not be cut down to some other id.
    EXPECT_TRUE(truth("t:find(13) == nil and t:find(-1) == nil and t:find(5000000000) == nil"));
    EXPECT_EQ(number("GatedEntry.NoId"), 65535);
    // A new entry starts with the id that stands for none, and the native test shows that looking
    // up 65535 finds nothing.
    EXPECT_EQ(number("GatedEntry().id"), 65535);
    run("o = EntryOwner(); o:open(4)");
    // Level 1 just meets the threshold of entry 10, and its clear flag makes the false argument
    // irrelevant. Level 0 in the next check falls short.
    EXPECT_TRUE(truth("t:find(10):is_available(1, o, false)"));
    EXPECT_FALSE(truth("t:find(10):is_available(0, o, false)"));
    EXPECT_FALSE(truth("t:find(11):is_available(9, o, true)"));  // key 7 not open
    EXPECT_FALSE(truth("t:find(10):key_parity() == OwnerGroup.Default"));  // key 4 even: 1
    EXPECT_TRUE(truth("t:find(11):key_parity() == OwnerGroup.Default"));   // key 7 odd: 0
    // The error text has to name the expected class so that a script author can tell which
    // argument was wrong.
    EXPECT_NE(run_error("t:find(10):is_available(1, 5, false)").find("EntryOwner"), std::string::npos);
    EXPECT_EQ(number("t.count"), 3);
    // Loading again replaces the entries; if it appended, the count would be 9.
    run("t:load(devices); t:load(devices)");
    EXPECT_EQ(number("t.count"), 3);
}

}  // namespace
