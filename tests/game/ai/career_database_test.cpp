// The career database: the clears of its record kinds, its teardown after its write worker, its
// saved form and its script class with the list views.
#include <cstring>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "game/ai/career_database.h"
#include "host/thread/thread.h"
#include "platform/files/worker_thread.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_career_database_class;

namespace {

TEST(CareerClears, RecordKindsResetTheirListsFromTheLast) {
    auto group = std::make_unique<GroupRecord>();
    std::memset(group.get(), 0x11, sizeof(GroupRecord));
    group->first_count = 2;
    group->second_count = 9;  // past the list: the five items are cleared, never more
    GroupRecord::clear(*group);
    EXPECT_EQ(group->first[1].words[0], 0);
    EXPECT_EQ(group->first[1].words[448], 0);
    EXPECT_EQ(group->first[1].words[447], 0x11111111);
    EXPECT_EQ(group->first[2].words[0], 0x11111111) << "not in use";
    EXPECT_EQ(group->second[4].words[0], 0);
    EXPECT_EQ(group->second[4].words[1], 0x11111111);
    EXPECT_EQ(group->first_count, 0);
    EXPECT_EQ(group->second_count, 0);
    EXPECT_EQ(group->tail[0], 0x11);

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

// The writer reads the records a while after the teardown has begun; it must find them intact.
struct WriterProbe {
    CareerDatabase* db;
    std::atomic<bool> go{false};
    std::atomic<int32_t> teams{-1};
    std::atomic<int32_t> records{-1};
    std::atomic<int32_t> word{-1};
};
void writer_entry(void* owner) {
    auto* probe = static_cast<WriterProbe*>(owner);
    while (!probe->go.load()) host::sleep_ms(1);
    host::sleep_ms(30);
    const CareerParts& p = probe->db->parts();
    probe->teams.store(p.teams.count);
    probe->records.store(p.list2740.count);
    probe->word.store(p.list2256_a.records[0].words[275]);
}

TEST(CareerTeardown, WaitsForTheWriterBeforeClearing) {
    auto probe = std::make_unique<WriterProbe>();
    auto* db = new CareerDatabase();
    probe->db = db;
    db->parts().teams.count = 3;
    db->parts().list2740.count = 4350;
    db->parts().list2256_a.count = 1;
    db->parts().list2256_a.records[0].words[275] = 9;
    WorkerThread* writer = WorkerThread::start(writer_entry, probe.get(), "career writer");
    ASSERT_NE(writer, nullptr);
    db->set_writer(writer);
    probe->go.store(true);
    delete db;
    EXPECT_EQ(probe->teams.load(), 3);
    EXPECT_EQ(probe->records.load(), 4350);
    EXPECT_EQ(probe->word.load(), 9);
}

TEST(CareerSavedForm, TeamIdsRoundTripAndADamagedBlobIsOnlyKept) {
    auto db = std::make_unique<CareerDatabase>();
    db->parts().teams.count = 2;
    db->parts().teams.records[0].id0 = 178;
    db->parts().teams.records[1].id0 = 71;
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(db->save(out));
    const std::string bytes(reinterpret_cast<const char*>(out.data), out.size);
    out.release();
    auto back = std::make_unique<CareerDatabase>();
    back->load_blob({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    EXPECT_EQ(back->parts().teams.count, 2);
    EXPECT_EQ(back->parts().teams.records[1].id0, 71);
    EXPECT_EQ(back->saved_blob().size, bytes.size());
    back->load_blob({reinterpret_cast<const uint8_t*>(bytes.data()), 12});
    EXPECT_EQ(back->parts().teams.count, 2);
    EXPECT_EQ(back->saved_blob().size, 12u);
}

class CareerScript : public ScriptFixture {};

TEST_F(CareerScript, ListsAreReadOnlyViewsOfTheDatabase) {
    run("db = CareerDatabase()");
    EXPECT_EQ(number("db.teams.count"), 0);
    EXPECT_EQ(number("db.table196.count"), 32);
    EXPECT_EQ(number("db.list2740.count"), 0);
    EXPECT_NE(run_error("db.teams = 1"), "");

    auto src = std::make_unique<CareerDatabase>();
    src->parts().teams.count = 1;
    src->parts().teams.records[0].id0 = 300;
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(src->save(out));
    lua_pushlstring(L, reinterpret_cast<const char*>(out.data), out.size);
    lua_setglobal(L, "blob");
    out.release();
    run("db:load(blob)");
    EXPECT_EQ(number("db.teams.count"), 1);
    EXPECT_EQ(number("db.teams:team(1).id"), 300);
    EXPECT_EQ(number("db.teams:word(1, 1)"), 300);
    EXPECT_NE(run_error("return db.teams:team(2)"), "");
    EXPECT_NE(run_error("return db.list292:team(1)"), "");
    EXPECT_EQ(number("db.table196:word(32, 49)"), 0);
    EXPECT_NE(run_error("return db.table196:word(1, 50)"), "");
    run("copy = CareerDatabase(); copy:load(db:save())");
    EXPECT_EQ(number("copy.teams:team(1).id"), 300);
    run("view = copy.teams; copy = nil");
    collect();
    EXPECT_NE(run_error("return view.count").find("gone"), std::string::npos) << "never a read of freed memory";
    run("db = nil");
    collect();
}

}  // namespace
