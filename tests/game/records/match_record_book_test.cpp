// The match record book: its working list and id maps, the queries by team and player, the save
// slots through slot files and its script class (the refresh, which needs the match set-up, is
// tested with it: tests/game/records/setup/record_refresh_test.cpp).
#include "game/records/match_record_book.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/bindings/graph_slot.h"
#include "game/records/match_state.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "script/binding/builtin_names.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_match_record_book_class;
extern LuaBoundClass g_match_state_class;

namespace {

struct BookHolder {
    MatchRecordBook* book;
    BookHolder() : book(static_cast<MatchRecordBook*>(::operator new(sizeof(MatchRecordBook)))) {
        MatchRecordBook::construct(book);
    }
    ~BookHolder() {
        MatchRecordBook::destruct(book);
        ::operator delete(book);
    }
};

std::unique_ptr<MatchRecord> record_of(int32_t team1, int32_t team2, int32_t players) {
    auto r = std::make_unique<MatchRecord>();
    r->side1.team_id = team1;
    r->side2.team_id = team2;
    r->side1.sheet.count = players;
    for (int32_t k = 0; k < players; ++k) {
        r->side1.sheet.players[k] = team1 * 100 + k;
        r->side2.sheet.players[k] = team2 * 100 + k;
    }
    r->side2.sheet.count = players;
    return r;
}

TEST(MatchRecordBook, SizeAndFreshBook) {
    EXPECT_EQ(sizeof(MatchRecordBook), 3832088u);
    BookHolder h;
    MatchRecordBook& b = *h.book;
    EXPECT_EQ(b.list.capacity, 101);
    EXPECT_EQ(b.list.slot_ids.capacity(), 161);
    EXPECT_EQ(b.list.slot_ids.fields.limit, 121);
    std::vector<MatchRecord*> out;
    b.loaded_slots(out, false);
    b.list.collect_pointers(out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(b.has_team(0));
    EXPECT_FALSE(b.has_player(0));
    EXPECT_EQ(b.find_by_slot(0), nullptr);
    EXPECT_EQ(b.find_by_slot(-1), nullptr);
    EXPECT_EQ(b.current(), nullptr);
}

TEST(MatchRecordBook, QueriesSkipTheCurrentRecord) {
    BookHolder h;
    MatchRecordBook& b = *h.book;
    b.list.add(*record_of(5, 5, 11), 100);  // both sides the same team
    b.list.add(*record_of(5, 6, 11), 101);
    b.list.add(*record_of(5, 7, 11), MatchRecordBook::kCurrentSlot);
    std::vector<int32_t> slots;
    b.slots_with_team(5, slots);
    EXPECT_EQ(slots, (std::vector<int32_t>{100, 100, 101}));
    slots.clear();
    b.slots_with_team(7, slots);
    EXPECT_TRUE(slots.empty());
    EXPECT_FALSE(b.has_team(7));
    slots.clear();
    b.slots_with_player(510, slots);
    EXPECT_EQ(slots, (std::vector<int32_t>{100, 100, 101}));
    EXPECT_TRUE(b.has_player(610));
    EXPECT_FALSE(b.has_player(611));  // beyond the sheet's eleven
    ASSERT_NE(b.current(), nullptr);
    EXPECT_EQ(b.current()->side2.team_id, 7);
    std::vector<MatchRecord*> working;
    b.list.collect_pointers(working);
    EXPECT_EQ(working.size(), 2u);
    EXPECT_EQ(b.find_by_slot(101)->side2.team_id, 6);
}

TEST(MatchRecordBook, RemovalMovesTheLastRecordAndKeepsFlags) {
    BookHolder h;
    MatchRecordList& l = h.book->list;
    for (int32_t s = 100; s < 104; ++s) l.add(*record_of(s, 1, 11), s);
    l.set_flags(102, MatchRecordList::kFlag1);
    l.set_flags(103, MatchRecordList::kFlag2);
    l.remove_at(0);
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.at(0).slot, 103);
    EXPECT_EQ(l.flags_of(103), MatchRecordList::kFlag2);
    EXPECT_EQ(l.slot_ids.find(100), l.slot_ids.capacity());
    l.remove_by_slot(102);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.flags_of(102), 0);
    l.remove_by_slot(-1);
    l.remove_at(7);
    EXPECT_EQ(l.count, 2);
}

// Saving the slots writes each loaded slot's file and the all-slots file; loading reads the
// all-slots file back into the same slots, so that a save and a later load meet. The slots are
// filled the ordinary way: their records keep the slot value -1.
TEST(MatchRecordBook, SavedSlotsLoadBack) {
    MemoryFileSystem fs;
    BookHolder a;
    auto r = record_of(3, 4, 11);
    r->record_flag = 1;
    r->innings[0].batting_side = 2;
    a.book->store.store_slot(2, *r);
    a.book->store.store_slot(5, *record_of(8, 9, 10));
    ASSERT_EQ(a.book->store.slots[2].slot, -1);
    ASSERT_TRUE(a.book->store.save_slots(fs));
    EXPECT_EQ(fs.files.size(), 4u) << "two slot files, the time stamp and the all-slots file";
    for (const char* name : {"match_slot_02.rec", "match_slot_05.rec", kMatchSlotStampFile})
        EXPECT_EQ(fs.files.count(name), 1u) << name;
    // The all-slots file: header word 1, six entries (slots 0 to 5), the empty ones of size 0.
    const std::vector<uint8_t>& all = fs.files.at(kMatchAllSlotsFile);
    ASSERT_GE(all.size(), 8u);
    uint32_t header = 0;
    int32_t count = 0;
    std::memcpy(&header, all.data(), 4);
    std::memcpy(&count, all.data() + 4, 4);
    EXPECT_EQ(header, 1u);
    EXPECT_EQ(count, 6);
    uint32_t first = 1;
    std::memcpy(&first, all.data() + 8, 4);
    EXPECT_EQ(first, 0u);

    BookHolder b;
    b.book->store.loaded_mask = 1u << 9;  // a load first marks every slot not loaded
    EXPECT_TRUE(b.book->store.load_slots(fs));
    EXPECT_EQ(b.book->store.loaded_mask, (1u << 2) | (1u << 5));
    EXPECT_EQ(b.book->find_by_slot(2)->innings[0].batting_side, 2);
    EXPECT_EQ(b.book->find_by_slot(5)->side2.team_id, 9);
    std::vector<MatchRecord*> flagged, plain;
    b.book->loaded_slots(flagged, true);
    b.book->loaded_slots(plain, false);
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged[0]->side1.team_id, 3);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->side1.team_id, 8);
    // A cut all-slots file loads the entries that arrived whole; the empty slot of its cut last
    // entry stays empty (a book whose slot held a record would take what of it arrived).
    fs.files[kMatchAllSlotsFile].resize(all.size() - 7);
    BookHolder c;
    EXPECT_TRUE(c.book->store.load_slots(fs));
    EXPECT_EQ(c.book->store.loaded_mask, 1u << 2);
    EXPECT_EQ(c.book->find_by_slot(2)->side1.team_id, 3);
}

// A damaged all-slots file that lists every slot and holds only a part of its first entry: every
// slot whose entry did not arrive stays as it was, a filled one filled and the empty ones empty.
TEST(MatchRecordBook, SlotsWhoseEntriesDidNotArriveStayAsTheyWere) {
    MemoryFileSystem fs;
    std::vector<uint8_t> file(200, 0x5A);
    const uint32_t header[2] = {1, MatchRecordStore::kSlots};
    std::memcpy(file.data(), header, sizeof header);
    fs.files[kMatchAllSlotsFile] = file;
    BookHolder b;
    b.book->store.store_slot(3, *record_of(6, 7, 2));
    EXPECT_TRUE(b.book->store.load_slots(fs));
    EXPECT_EQ(b.book->store.loaded_mask & ~1u, 1u << 3) << "entry 0 arrived in part; the others not at all";
    EXPECT_EQ(b.book->find_by_slot(3)->side1.team_id, 6);
}

// A header the book cannot have written (a version word other than 1, a record count of more
// entries than the file holds, read as a negative number or not, or no record over entries that
// follow) is refused whole: the load fails and the book's slots stay as they were.
TEST(MatchRecordBook, AnAllSlotsFileWithADamagedHeaderIsRefusedAndTheSlotsKept) {
    MemoryFileSystem fs;
    BookHolder whole;
    whole.book->store.store_slot(0, *record_of(1, 2, 3));
    ASSERT_TRUE(whole.book->store.save_slots(fs));
    const std::vector<uint8_t> saved = fs.files[kMatchAllSlotsFile];
    struct Case {
        size_t at;
        uint32_t word;
    } cases[] = {{0, 0x5B}, {0, 0}, {4, 0x80000000u}, {4, 0xFFFFFFFFu}, {4, 0x7FFFFFFFu}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + ": " + std::to_string(c.word));
        std::vector<uint8_t> bad = saved;
        std::memcpy(bad.data() + c.at, &c.word, 4);
        fs.files[kMatchAllSlotsFile] = bad;
        BookHolder b;
        b.book->store.store_slot(3, *record_of(6, 7, 2));
        EXPECT_FALSE(b.book->store.load_slots(fs));
        EXPECT_EQ(b.book->store.loaded_mask, 1u << 3);
        EXPECT_EQ(b.book->find_by_slot(3)->side1.team_id, 6);
    }
}

// Working copies and the scratch record have slot files of their own.
TEST(MatchRecordBook, EveryRecordWithASlotValueHasASlotFile) {
    MemoryFileSystem fs;
    for (int32_t slot : {0, 19, 21, 100, 250}) {
        auto r = record_of(1, 2, 3);
        r->slot = slot;
        EXPECT_TRUE(r->save_to_slot_file(fs)) << slot;
        char name[32];
        match_slot_file_name(slot, name);
        EXPECT_EQ(fs.files.count(name), 1u) << name;
    }
    auto none = record_of(1, 2, 3);
    none->slot = -1;
    EXPECT_FALSE(none->save_to_slot_file(fs));
}

class MatchRecordBookScript : public ScriptFixture {};

TEST_F(MatchRecordBookScript, ListsQueriesAndRefreshes) {
    run("book = MatchRecordBook()");
    EXPECT_EQ(number("MatchRecordBook.SAVE_SLOTS"), 20);
    EXPECT_EQ(number("#book:loaded_slots()"), 0);
    EXPECT_EQ(number("#book:working_records()"), 0);
    EXPECT_FALSE(truth("book:has_team(5)"));
    EXPECT_EQ(number("#book:slots_with_player(5)"), 0);
    EXPECT_TRUE(truth("book:find(3) == nil and book:current() == nil"));
    EXPECT_EQ(number("book.working.count"), 0);
    EXPECT_EQ(number("book:working_list().count"), 0);

    run("return book", 1);
    auto* b = static_cast<MatchRecordBook*>(LuaBinding::to_native(L, &g_match_record_book_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(b, nullptr);
    b->list.add(*record_of(5, 5, 11), 100);
    b->list.add(*record_of(6, 5, 11), MatchRecordBook::kCurrentSlot);
    EXPECT_EQ(number("#book:working_records()"), 1);
    EXPECT_EQ(number("#book:slots_with_team(5)"), 2);
    EXPECT_EQ(number("book:slots_with_team(5)[2]"), 100);
    EXPECT_EQ(number("book:current().team1"), 6);
    EXPECT_EQ(number("book:get(100).slot"), 100);
    run("book:set_flag1(100, true) book:set_flag2(100)");
    EXPECT_TRUE(truth("book:has_flag1(100) and book:has_flag2(100) and book:has_any_flag(100)"));
    run("book:set_flag1(100, false)");
    EXPECT_FALSE(truth("book:has_flag1(100)"));
    run("book:clear_flags(100)");
    EXPECT_FALSE(truth("book:has_any_flag(100)"));

    run("book:remove_at(0) book:remove_at(5)");
    EXPECT_EQ(number("book.working.count"), 2);
    run("book:remove_at(1)");
    EXPECT_EQ(number("book.working.count"), 1);
    EXPECT_EQ(number("book:current().slot"), 21);
    run("book:remove_by_slot(21)");
    EXPECT_TRUE(truth("book:current() == nil"));
}

// Scripts hand the book a service registry; the slot files' service is found in it by name.
TEST_F(MatchRecordBookScript, SlotsThroughTheServiceRegistry) {
    MemoryFileSystem fs;
    ServiceRegistry services;
    services.set(kMatchSlotFileServiceName, static_cast<FileSystemService*>(&fs));
    ServiceRegistry empty;
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
    lua_setglobal(L, "services");
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &empty);
    lua_setglobal(L, "empty");
    run("book = MatchRecordBook() r = book:new_record() r.team1 = 1 r.team2 = 2 book:store_slot(4, r)");
    run("saved = book:loaded_slot(4) saved.slot = 4 saved.flagged = true");
    EXPECT_TRUE(truth("book:save_slots(services)"));
    EXPECT_EQ(fs.files.size(), 3u) << "one slot file, the time stamp and the all-slots file";
    EXPECT_TRUE(truth("book:save_record(services, r)")) << "a working copy (slot value 100) is saved too";
    char name[32];
    match_slot_file_name(100, name);
    EXPECT_EQ(fs.files.count(name), 1u);

    run("back = MatchRecordBook() ok = back:load_all_slots(services)");
    EXPECT_TRUE(truth("ok"));
    EXPECT_EQ(number("back.store.loaded_count"), 1);
    EXPECT_EQ(number("#back:loaded_slots(true)"), 1);
    EXPECT_EQ(number("back:find(4).team2"), 2);
    run("other = MatchRecordBook() other:load_slots(services)");
    EXPECT_EQ(number("other:find(4).team1"), 1);
    // A registry without the service saves and loads nothing; another value is a script error.
    EXPECT_FALSE(truth("book:save_slots(empty)"));
    EXPECT_FALSE(truth("MatchRecordBook():load_all_slots(empty)"));
    EXPECT_NE(run_error("book:save_slots(r)").find("ServiceRegistry"), std::string::npos);
}

}  // namespace

namespace {

TEST(BufferSetRecord, TakesGraphicIdsUpToItsRoom) {
    auto state = std::make_unique<MatchState>();
    auto ids = std::make_unique<IdMap7088>();
    ids->init(-1, 0, 8);
    ids->reserve(kIdMapLimit);
    bool found = false;
    for (int32_t id = 1024; id < 1024 + kIdMapLimit; ++id) {
        const int32_t s = ids->find_or_insert(&id, &found);
        const int32_t e[2] = {id, id - 1000};
        std::memcpy(ids->slot(s), e, 8);
    }
    state->buffer_set.load_graphic_ids(*ids, nullptr);
    EXPECT_EQ(state->buffer_set.taken, kIdMapLimit);
    const int32_t s = state->buffer_set.graphic_ids.find(1500);
    ASSERT_LT(s, state->buffer_set.graphic_ids.capacity());
    EXPECT_EQ(reinterpret_cast<const int32_t*>(state->buffer_set.graphic_ids.slot(s))[1], 500);
    // A copy of the state holds the whole map.
    auto copy = std::make_unique<MatchState>();
    copy->assign(*state);
    EXPECT_EQ(copy->buffer_set.graphic_ids.count(), kIdMapLimit);
}

}  // namespace
