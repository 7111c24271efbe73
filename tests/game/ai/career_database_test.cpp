// The career database: the clears of its record kinds, its teardown after its write worker, its
// saved form and its script class with the list views.
#include <cstring>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "game/ai/career_database.h"
#include "host/thread/thread.h"
#include "platform/files/worker_thread.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_career_database_class;

namespace {

TEST(CareerClears, RecordKindsResetTheirListsFromTheLast) {
    auto group = std::make_unique<GroupRecord>();
    // A fill pattern instead of zeros: a word that still reads 0x11111111 afterwards was not
    // touched, so the checks show exactly which words a clear writes.
    std::memset(group.get(), 0x11, sizeof(GroupRecord));
    group->first_count = 2;
    group->second_count = 9;  // past the list: the five items are cleared, never more
    GroupRecord::clear(*group);
    // Clearing an item of the first list zeroes words 0 and 448 and leaves the words between them
    // alone, as word 447 shows.
    EXPECT_EQ(group->first[1].words[0], 0);
    EXPECT_EQ(group->first[1].words[448], 0);
    EXPECT_EQ(group->first[1].words[447], 0x11111111);
    EXPECT_EQ(group->first[2].words[0], 0x11111111) << "not in use";
    EXPECT_EQ(group->second[4].words[0], 0);
    EXPECT_EQ(group->second[4].words[1], 0x11111111);
    EXPECT_EQ(group->first_count, 0);
    EXPECT_EQ(group->second_count, 0);
    EXPECT_EQ(group->tail[0], 0x11);

    // The same method with another pattern: in each used entry only word 0 is zeroed, while the
    // unused entry and the record's head keep theirs.
    CareerRecord2740 r;
    std::memset(&r, 0x22, sizeof r);
    r.entry_count = 1;
    clear_entry_lists_2740(r);
    EXPECT_EQ(r.entries[0].words[0], 0);
    EXPECT_EQ(r.entries[0].words[1], 0x22222222);
    EXPECT_EQ(r.entries[1].words[0], 0x22222222);
    EXPECT_EQ(r.entry_count, 0);
    EXPECT_EQ(r.further_word, 0);
    EXPECT_EQ(r.head, 0x22222222);

    auto teams = std::make_unique<TeamArray>();
    teams->count = 2;
    // The last record in use. It lies inside the array, so the reference can still be read after
    // clear has set the count to 0.
    TeamRecord& t = teams->records[1];
    t.squad.count = 3;
    t.squad.entries[2] = 77;
    t.sheets.count = 2;
    t.sheets.entries[1].count = 11;
    t.entries36.count = 1;
    t.entries36.entries[0].words[0] = 9;
    t.entries36.entries[0].words[1] = 8;
    t.choices.count = 1;
    t.choices.entries[0].words[2] = 7;
    t.choices.entries[0].words[3] = 6;
    t.info.entries.count = 4;
    t.id0 = 5;
    std::strcpy(t.info.name, "Side");
    t.link.document_id = 44;
    // Clearing goes into the used records and empties their lists, but names, ids and links stay,
    // so a record must be overwritten before it is used again.
    TeamArrayOps::clear(*teams);
    EXPECT_EQ(teams->count, 0);
    EXPECT_EQ(t.squad.count, 0);
    EXPECT_EQ(t.squad.entries[2], 77) << "squad ids are not wiped, only counted out";
    EXPECT_EQ(t.sheets.entries[1].count, 0);
    EXPECT_EQ(t.sheets.count, 0);
    EXPECT_EQ(t.entries36.count, 0);
    EXPECT_EQ(t.entries36.entries[0].words[0], 0);
    EXPECT_EQ(t.entries36.entries[0].words[1], 8);
    EXPECT_EQ(t.choices.count, 0);
    EXPECT_EQ(t.choices.entries[0].words[2], 0);
    EXPECT_EQ(t.choices.entries[0].words[3], 6);
    EXPECT_EQ(t.info.entries.count, 0);
    EXPECT_EQ(t.id0, 5) << "ids stay";
    EXPECT_STREQ(t.info.name, "Side");
    EXPECT_EQ(t.link.document_id, 44);
}

// The write worker is held at its start while the database is being destroyed; it must still
// find the lists it reads live (here the 292-byte list) intact when it is let go.
std::atomic<bool> g_hold_writer{false};
// Runs on the write worker through the start hook. The flag is atomic because the test, the worker
// and the releasing thread all use it.
void hold_writer() {
    while (g_hold_writer.load()) host::sleep_ms(1);
}

TEST(CareerTeardown, WaitsForTheWriterBeforeClearing) {
    // A raw pointer, since the moment of deletion is what this test is about.
    auto* db = new CareerDatabase();
    db->parts().teams.count = 3;
    db->parts().teams.records[2].id0 = 180;
    db->parts().list292.count = 2;
    db->parts().list292.records[1].words[0] = 29;
    RecordDatabase layouts;
    layouts.init();
    // The schema has to be declared first; the sizes asked for below depend on it.
    ASSERT_NE(db->declare_schema(layouts), nullptr);
    const uint32_t table = layouts.serialized_size();
    ByteBuffer out;
    out.init();
    // The layout table comes first in the buffer and the record is written behind it at offset
    // table, so the room must cover both.
    ASSERT_TRUE(out.reserve(table + layouts.largest_layout_size()));
    layouts.write_table(out, 0);
    // Raised before the hook is installed and the write starts; otherwise the worker could run
    // through before it is held.
    g_hold_writer = true;
    CareerSaveForm::worker_start_hook = hold_writer;
    ASSERT_TRUE(db->write_schema(layouts, out, table));
    EXPECT_FALSE(db->write_schema(layouts, out, table)) << "one write at a time";
    EXPECT_FALSE(db->poll_write());
    // The main thread will be blocked in delete, so another thread has to let the worker go.
    std::thread release([] {
        host::sleep_ms(30);
        g_hold_writer = false;
    });
    delete db;  // returns only once the held write has ended
    // A std::thread that is still joinable when destroyed ends the process. Joining also makes
    // sure the flag is down before the hook is removed.
    release.join();
    CareerSaveForm::worker_start_hook = nullptr;

    auto back = std::make_unique<CareerDatabase>();
    back->load_blob({out.data, out.size});
    // Had the destructor cleared the lists before waiting for the writer, these counts would have
    // been saved as 0.
    EXPECT_EQ(back->parts().teams.count, 3);
    EXPECT_EQ(back->parts().teams.records[2].id0, 180);
    EXPECT_EQ(back->parts().list292.count, 2);
    EXPECT_EQ(back->parts().list292.records[1].words[0], 29);
    out.release();
    layouts.destroy();
}

TEST(CareerSavedForm, EveryListTravelsThroughTheSavedForm) {
    auto db = std::make_unique<CareerDatabase>();
    CareerParts& p = db->parts();
    // Each list gets a value of its own, so two lists swapped in the saved form would be noticed.
    p.list2740.count = 1;
    p.list2740.records[0].head = 2740;
    p.list2256_a.count = 300;  // past the old 64: companions hold 512
    p.list2256_a.records[299].words[1] = 2256;
    p.list2256_b.count = 1;
    p.list2256_b.records[0].words[1] = 7;
    p.counted.count = 1;
    p.counted.records[0].words[0] = 48;
    p.counted_second.count = 1;
    p.counted_second.records[0].words[0] = 49;
    // The table has a fixed 32 records and no count to set; its last record is filled to show that
    // it is saved whole.
    p.table196[31].words[3] = 196;
    p.table196_value = -5;
    p.list308.count = 1;
    p.list308.records[0].words[0] = 308;
    p.groups.count = 1;
    p.groups.records[0].first_count = 1;
    p.group_values.count = 2;
    p.group_values.records[1] = 25;
    p.group_value = 99;
    p.further.records[153].word_a = 154;
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(db->save(out));
    auto back = std::make_unique<CareerDatabase>();
    back->load_blob({out.data, out.size});
    // Released before the comparisons, so what they read can't depend on the saved buffer.
    out.release();
    const CareerParts& b = back->parts();
    EXPECT_EQ(b.list2740.records[0].head, 2740);
    EXPECT_EQ(b.list2256_a.count, 300);
    EXPECT_EQ(b.list2256_a.records[299].words[1], 2256);
    EXPECT_EQ(b.list2256_b.records[0].words[1], 7);
    EXPECT_EQ(b.counted.records[0].words[0], 48);
    EXPECT_EQ(b.counted_second.count, 1);
    EXPECT_EQ(b.counted_second.records[0].words[0], 49);
    EXPECT_EQ(b.table196[31].words[3], 196);
    EXPECT_EQ(b.table196_value, -5);
    EXPECT_EQ(b.list308.records[0].words[0], 308);
    EXPECT_EQ(b.groups.count, 1);
    EXPECT_EQ(b.groups.records[0].first_count, 1);
    EXPECT_EQ(b.group_values.count, 2);
    EXPECT_EQ(b.group_values.records[1], 25);
    EXPECT_EQ(b.group_value, 99);
    EXPECT_EQ(b.further.records[153].word_a, 154);
}

TEST(CareerSavedForm, TeamIdsRoundTripAndADamagedBlobIsOnlyKept) {
    auto db = std::make_unique<CareerDatabase>();
    db->parts().teams.count = 2;
    db->parts().teams.records[0].id0 = 178;
    db->parts().teams.records[1].id0 = 71;
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(db->save(out));
    // The bytes are copied because the buffer is released now, while the test loads them three
    // times in different lengths.
    const std::string bytes(reinterpret_cast<const char*>(out.data), out.size);
    out.release();
    auto back = std::make_unique<CareerDatabase>();
    back->load_blob({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    EXPECT_EQ(back->parts().teams.count, 2);
    EXPECT_EQ(back->parts().teams.records[1].id0, 71);
    EXPECT_EQ(back->saved_blob().size, bytes.size());
    // Cut inside the career record: refused whole, the kept copy as it was too.
    EXPECT_FALSE(back->load_blob({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size() - 1)}));
    EXPECT_EQ(back->parts().teams.count, 2);
    EXPECT_EQ(back->saved_blob().size, bytes.size());
    // Twelve bytes are treated differently from a cut record: the parts keep their values, but the
    // kept copy is replaced by the short blob.
    back->load_blob({reinterpret_cast<const uint8_t*>(bytes.data()), 12});
    EXPECT_EQ(back->parts().teams.count, 2);
    EXPECT_EQ(back->saved_blob().size, 12u);
}

class CareerScript : public ScriptFixture {};

TEST_F(CareerScript, ListsAreReadOnlyViewsOfTheDatabase) {
    run("db = CareerDatabase()");
    EXPECT_EQ(number("db.teams.count"), 0);
    // This table has a fixed size, so it reports 32 records even in an empty career, while the
    // counted lists report 0.
    EXPECT_EQ(number("db.table196.count"), 32);
    EXPECT_EQ(number("db.list2740.count"), 0);
    EXPECT_NE(run_error("db.teams = 1"), "");

    auto src = std::make_unique<CareerDatabase>();
    src->parts().teams.count = 1;
    src->parts().teams.records[0].id0 = 300;
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(src->save(out));
    // Pushed with its length, since the saved form may contain zero bytes. Lua makes its own copy,
    // so the buffer can be released right after.
    lua_pushlstring(L, reinterpret_cast<const char*>(out.data), out.size);
    lua_setglobal(L, "blob");
    out.release();
    run("db:load(blob)");
    EXPECT_EQ(number("db.teams.count"), 1);
    EXPECT_EQ(number("db.teams:team(1).id"), 300);
    // Records and words count from 1 in scripts: word 1 of record 1 is the id0 of records[0].
    EXPECT_EQ(number("db.teams:word(1, 1)"), 300);
    EXPECT_NE(run_error("return db.teams:team(2)"), "");
    EXPECT_NE(run_error("return db.list292:team(1)"), "");
    // A record of 196 bytes has 49 words of four bytes, so word 49 is the last that can be read
    // and word 50 raises an error.
    EXPECT_EQ(number("db.table196:word(32, 49)"), 0);
    EXPECT_NE(run_error("return db.table196:word(1, 50)"), "");
    run("copy = CareerDatabase(); copy:load(db:save())");
    EXPECT_EQ(number("copy.teams:team(1).id"), 300);
    // A view keeps its career: the career it was read from stays while the view does.
    run("view = copy.teams; copy = nil");
    collect();
    EXPECT_EQ(number("view.count"), 1);
    EXPECT_EQ(number("view:team(1).id"), 300);
    // The view is still held by its global while db is collected, so the two careers are let go
    // independently.
    run("db = nil");
    collect();
}

}  // namespace
