// Saved matches on real files in a temporary profile folder: slot files with their time stamp
// through the save folder's file system, the all-slots file, the working copies' slot values,
// and a record made by a script set up, stored back and saved.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_record_book.h"
#include "game/records/setup/match_setup.h"
#include "host/os/files.h"
#include "platform/files/folder_files.h"
#include "platform/services/service_registry.h"
#include "tests/game/records/setup/team_fixture.h"
#include "script/binding/keyed_curve_table.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_save_context_class;
extern LuaBoundClass g_match_record_class;
extern LuaBoundClass g_match_progress_class;
extern LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_keyed_curve_table_class;

namespace {

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

namespace fs = std::filesystem;

// A profile folder of its own for the test, removed afterwards.
struct TempProfile {
    // Held as a member because the constructor passes its text to the host layer and the
    // destructor removes the folder by it; both need the same path for the object's whole life.
    fs::path root;
    TempProfile() {
        // The process id and this object's address both go into the name, so tests running side by
        // side, in one process or several, do not share a folder.
        root = fs::temp_directory_path() / ("i51_profile_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(root);
        host::set_user_profile_folder(root.c_str());
    }
    // The host layer is taken off the folder before the folder goes. The error_code overload of
    // remove_all reports a failure without throwing, which matters because an exception leaving a
    // destructor would end the test program.
    ~TempProfile() {
        host::set_user_profile_folder(nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A file that is missing or cannot be opened gives an empty vector, so the caller sees it as a
// wrong size rather than as an error here.
std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Low byte first, whatever the byte order of the machine: a count of 22 (0x16) is written as 16 00
// 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Gives the bytes of a default record with just side 1's team set, for use as expected content or
// as an entry of the all-slots file. The check is an EXPECT because an ASSERT returns without a
// value, which does not compile in a function that returns a vector.
std::vector<uint8_t> record_blob(int32_t team1) {
    auto r = std::make_unique<MatchRecord>();
    r->side1.team_id = team1;
    ByteBuffer b;
    b.init();
    EXPECT_TRUE(SchemaBlob::save(match_record_schema::kType, r.get(), b));
    // The bytes are copied out before release(), since the buffer has to be released by hand and
    // its data is not to be read afterwards.
    std::vector<uint8_t> v(b.data, b.data + b.size);
    b.release();
    return v;
}
// The all-slots file: header word, count, then each entry's size and bytes.
std::vector<uint8_t> all_slots(int32_t count, const std::vector<std::vector<uint8_t>>& blobs) {
    std::vector<uint8_t> out;
    put_u32(out, 1);
    // The count is written as given, not taken from blobs, so a test can list more entries than
    // the file holds: a count of 5 with four blobs leaves the fifth entry with no bytes at all.
    put_u32(out, static_cast<uint32_t>(count));
    for (const auto& b : blobs) {
        // An empty blob still writes its size word, 0, which is what makes an empty entry differ
        // from one that did not arrive.
        put_u32(out, static_cast<uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}
// Opening the stream truncates an existing file, so a later call in the same test replaces the
// earlier content. The stream closes on return, and the bytes can be read back straight away.
void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The save folder as the engine serves it: <profile>/saves through the file layer.
std::unique_ptr<FolderFileSystemService> save_folder(const TempProfile& profile) {
    return std::make_unique<FolderFileSystemService>("save files", (profile.root / "saves").c_str(), "saves");
}

// The member order matters: files is initialised from profile.root, so profile has to be declared
// first. Destruction runs the other way, and the service is gone before its folder is removed.
struct SaveFolder : ::testing::Test {
    TempProfile profile;
    std::unique_ptr<FolderFileSystemService> files = save_folder(profile);
    // The path is asked of the service instead of being built again from the profile, so files
    // written by hand land where the service looks for them.
    fs::path folder() const { return fs::path(files->files().root()); }
};

TEST_F(SaveFolder, SlotFileAndLocalTimeStamp) {
    auto r = std::make_unique<MatchRecord>();
    r->side1.team_id = 31;
    EXPECT_FALSE(r->save_to_slot_file(*files)) << "a record without a save slot";
    // With a slot value set, the same call that was just refused now has a file to write to.
    r->slot = 3;
    ASSERT_TRUE(r->save_to_slot_file(*files));
    char name[32];
    match_slot_file_name(3, name);
    const std::vector<uint8_t> slot = file_bytes(folder() / name);
    const std::vector<uint8_t> expected = record_blob(31);
    // Lengths are compared and not bytes: the saved record carries slot 3, while the one inside
    // record_blob has no slot set, so their contents differ.
    EXPECT_EQ(slot.size(), expected.size());
    const std::vector<uint8_t> stamp = file_bytes(folder() / kMatchSlotStampFile);
    const std::string text(stamp.begin(), stamp.end());
    EXPECT_EQ(stamp.size(), 19u) << "no terminator";
    // In the pattern a 'd' stands for one digit, and other characters have to match themselves.
    // Ten characters of date, a space and eight of time make the 19 expected above.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // The length is compared first, and the loop's condition starts from that result, so text[i]
    // is not read past the end of a stamp that is too short.
    bool matches = text.size() == shape.size();
    for (size_t i = 0; matches && i < shape.size(); ++i)
        matches = shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    EXPECT_TRUE(matches) << text;
}

TEST_F(SaveFolder, StoreSlotsKeepTheirSlotValue) {
    auto store = std::make_unique<MatchRecordStore>();
    auto r = std::make_unique<MatchRecord>();
    // 57 is a value that must not travel: store_slot takes over the record's content but leaves
    // the target's slot value at -1.
    r->slot = 57;
    r->side2.team_id = 8;
    store->store_slot(3, *r);
    // Bit n of the mask stands for slot n, so storing into slot 3 of an empty store gives 8.
    EXPECT_EQ(store->loaded_mask, 1u << 3);
    ASSERT_NE(store->loaded_slot(3), nullptr);
    EXPECT_EQ(store->loaded_slot(3)->slot, -1) << "slot 3 keeps its own slot value";
    EXPECT_EQ(store->loaded_slot(3)->side2.team_id, 8);
    // The slots run from 0 to 19. 20 and -1 lie just outside at each end and are ignored, which
    // the unchanged mask below confirms.
    store->store_slot(20, *r);
    store->store_slot(-1, *r);
    EXPECT_EQ(store->loaded_mask, 1u << 3);
    // 4 is a valid slot that nothing was stored in; it gives null just as the two positions out of
    // range do.
    for (int32_t n : {20, -1, 4}) EXPECT_EQ(store->loaded_slot(n), nullptr) << n;
}

// Every entry below the count of which something arrived marks its slot loaded and loads what of
// it arrived; an empty entry (how the writer marks a slot without a record) leaves its slot not
// loaded, and an entry of which nothing arrived leaves its slot as it was.
TEST_F(SaveFolder, AllSlotsFileLoadsEveryEntryBelowItsCount) {
    auto store = std::make_unique<MatchRecordStore>();
    // All 20 bits are set beforehand, so the result 0x3 shows that loading clears the bits of
    // slots the file does not list, and does not merely add the ones it does.
    store->loaded_mask = 0xFFFFF;
    // Nothing has been saved through the service in this test, and opening a file for writing does
    // not create missing folders, so the folder is made by hand.
    fs::create_directories(folder());
    write_file(folder() / kMatchAllSlotsFile, all_slots(2, {record_blob(41), record_blob(42)}));
    ASSERT_TRUE(store->load_slots(*files));
    EXPECT_EQ(store->loaded_mask, 0x3u) << "slots 2 to 19 are not loaded";
    EXPECT_EQ(store->slots[0].side1.team_id, 41);
    EXPECT_EQ(store->slots[1].side1.team_id, 42);

    // Slot 0 an empty entry, slot 1 a bad table, slot 2 whole, slot 3 cut inside its record, and
    // slot 4 listed but none of its bytes there.
    store->slots[1].side1.team_id = 7;
    // This entry has a proper size word and all its bytes, but they do not form a record, so
    // reading can go on to the next entry after it fails.
    std::vector<uint8_t> bad(64, 0x5A);
    const std::vector<uint8_t> whole = record_blob(43);
    std::vector<uint8_t> bytes = all_slots(5, {{}, bad, whole, record_blob(44)});
    // The end of the file belongs to slot 3's entry, so dropping half a record's length cuts that
    // one and leaves the entries before it whole. The fifth entry, counted but without a blob, has
    // nothing to lose.
    bytes.resize(bytes.size() - whole.size() / 2);
    testing::internal::CaptureStderr();
    write_file(folder() / kMatchAllSlotsFile, bytes);
    ASSERT_TRUE(store->load_slots(*files));
    const std::string reports = testing::internal::GetCapturedStderr();
    // The first load left 0x3. Slot 0's empty entry clears bit 0, slot 1 keeps bit 1 although its
    // table is bad, and slot 2 sets bit 2, which gives 0x6.
    EXPECT_EQ(store->loaded_mask, 0x6u) << "slot 3, not loaded before, arrived cut and stays empty; slot 4 did not arrive";
    EXPECT_EQ(store->slots[1].side1.team_id, 7) << "a bad table keeps the slot's values";
    EXPECT_EQ(store->slots[2].side1.team_id, 43);
    const std::string path = (folder() / kMatchAllSlotsFile).string();
    // One damaged file, one report line naming what is wrong with it.
    EXPECT_EQ(reports.rfind("engine: match record slots: '" + path + "' is damaged: cut short", 0), 0u) << reports;
    // The further findings are searched for anywhere in the text, so their order after the first
    // one is not fixed here; the newline count below holds them all to one line.
    EXPECT_NE(reports.find("; a record that cannot be read"), std::string::npos) << reports;
    EXPECT_NE(reports.find("; an empty slot whose entry did not arrive whole stays empty"), std::string::npos) << reports;
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 1) << reports;

    // More entries than slots: 20 are read, and the rest reported.
    std::vector<std::vector<uint8_t>> many(22, record_blob(45));
    write_file(folder() / kMatchAllSlotsFile, all_slots(22, many));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(store->load_slots(*files));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is damaged: lists 22 records (the first 20 fill the slots)"),
              std::string::npos);
    // Twenty set bits: the surplus entries are reported, yet the load succeeds and fills every
    // slot.
    EXPECT_EQ(store->loaded_mask, 0xFFFFFu);

    fs::remove(folder() / kMatchAllSlotsFile);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store->load_slots(*files));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("match record slots: '" + path + "' cannot be read"),
              std::string::npos);
    // The mask was 0xFFFFF before this call, so a file that cannot be read also clears what an
    // earlier load had marked; records from before do not pass as loaded.
    EXPECT_EQ(store->loaded_mask, 0u);
}

TEST(WorkingCopies, TakeTheLowestFreeCopySlotValue) {
    auto list = std::make_unique<MatchRecordList>();
    // The list is set up and torn down with explicit construct() and destroy() calls, so the test
    // makes both itself around its use.
    list->construct();
    auto r = std::make_unique<MatchRecord>();
    EXPECT_EQ(list->add_copy(*r), 100);
    EXPECT_EQ(list->add_copy(*r), 101);
    EXPECT_EQ(list->add_copy(*r), 102);
    // Frees a value in the middle. The next copy takes 101 again and not 103, so a copy's value
    // says nothing about the order in which copies were added.
    list->remove_by_slot(101);
    EXPECT_EQ(list->add_copy(*r), 101);
    while (list->count < MatchRecordList::kCapacity) list->add_copy(*r);
    EXPECT_EQ(list->add_copy(*r), -1) << "a full list";
    list->destroy();
}

// Gives scripts the globals services, state and ctx, which refer to this fixture's own members:
// what a test changes on the C++ side is what its next script line sees, and the other way round.
struct ScriptedMatch : ScriptFixture {
    TempProfile profile;
    TeamWorld world;
    std::unique_ptr<FolderFileSystemService> files;
    ServiceRegistry services;
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    SaveContext context;

    void SetUp() override {
        // The base set-up has to come first, because the pushes below use L.
        ScriptFixture::SetUp();
        files = save_folder(profile);
        world.add_range(10, 1000, 14);
        world.add_range(20, 2000, 14);
        world.add_range(71, 7100, 12);
        // The context is taken after the teams are added. A test that changes world later assigns
        // context again; the script's ctx refers to this same member, so it need not be pushed a
        // second time.
        context = world.context();
        services.set(kMatchSlotFileServiceName, static_cast<FileSystemService*>(files.get()));
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
        lua_setglobal(L, "services");
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
        lua_setglobal(L, "state");
        LuaBinding::push_object(L, &g_save_context_class.descriptor, &context);
        lua_setglobal(L, "ctx");
    }
};

TEST_F(ScriptedMatch, RecordMadeByAScriptIsPlayedStoredAndSaved) {
    run("book = MatchRecordBook() r = book:new_record() r.team1 = 10 r.team2 = 20");
    // new_record already puts the record into the book's working list, where it takes the first
    // copy value.
    EXPECT_EQ(number("r.slot"), 100);
    EXPECT_TRUE(truth("MatchSetup.setup(r, state, ctx)"));
    EXPECT_EQ(number("state:team_id(1)"), 10);
    EXPECT_EQ(number("state:player(2, 1)"), 2000);
    // C++ counts sides and players from 0 and scripts count from 1, so this is the entry that
    // state:player(2, 1) read above.
    state->side_blocks[1].team.sheet.players[0] = 2013;  // the match changed side 2's line-up
    run("MatchSetup.store_results(r, state, 2030, 5, 6)");
    // store_slot leaves the stored record's slot value unset, and a record without one is refused
    // by the save, so the script sets it to 3 first.
    run("book:store_slot(3, r) saved = book:loaded_slot(3) saved.slot = 3");
    EXPECT_TRUE(truth("book:save_record(services, saved)"));
    EXPECT_EQ(number("MatchRecordBook.NO_SLOT"), -1);
    EXPECT_EQ(number("MatchRecordBook.SAVE_SLOTS"), 20);
    EXPECT_EQ(number("MatchRecordBook.SCRATCH_SLOT"), 21);

    // An all-slots file made from the slot file: its first entry loads into slot 0.
    char name[32];
    match_slot_file_name(3, name);
    const fs::path folder(files->files().root());
    // A slot file holds the same bytes as one entry of the all-slots file, so putting the header
    // word, a count of 1 and the size in front is enough.
    write_file(folder / kMatchAllSlotsFile, all_slots(1, {file_bytes(folder / name)}));
    run("again = MatchRecordBook() ok = again:load_all_slots(services) back = again:loaded_slot(0)");
    EXPECT_TRUE(truth("ok and back ~= nil and again:loaded_slot(1) == nil"));
    EXPECT_EQ(number("back.team1"), 10);
    EXPECT_EQ(number("back.team2"), 20);
    // The slot value comes from the file's bytes, so the record in position 0 says 3. This differs
    // from store_slot, which keeps the target's own value.
    EXPECT_EQ(number("back.slot"), 3);
    // A second, empty state is used for the replay, so the 2013 found below can come from the
    // loaded record alone and not from the match played before.
    auto back = std::make_unique<MatchState>();
    LuaBinding::push_object(L, &g_match_state_class.descriptor, back.get());
    lua_setglobal(L, "fresh");
    EXPECT_TRUE(truth("MatchSetup.setup(back, fresh, ctx)"));
    EXPECT_EQ(back->side_blocks[1].team.sheet.players[0], 2013) << "the stored line-up is played again";
}

TEST_F(ScriptedMatch, RecordsMadeByScriptsChooseTheirFallbackTeams) {
    // Team 71 comes from the fixture. These three complete the two fallback pairs: 71 and 70 for
    // the standard switch, 178 and 180 for the alternate one.
    world.add_range(70, 7000, 12);
    world.add_range(178, 17800, 12);
    world.add_range(180, 18000, 12);
    context = world.context();
    run("a = MatchRecord(TeamFallbackSwitch.Alternate) b = MatchRecord(0) c = MatchRecord()");
    EXPECT_TRUE(truth("a.fallback == TeamFallbackSwitch.Alternate and b.fallback == TeamFallbackSwitch.Standard"));
    run("MatchSetup.setup(a, state, ctx)");
    EXPECT_EQ(number("state:team_id(1)"), 178);
    EXPECT_EQ(number("state:team_id(2)"), 180);
    // The same state is set up again, and the pair of the first set-up is replaced on both sides.
    run("MatchSetup.setup(b, state, ctx)");
    EXPECT_EQ(number("state:team_id(1)"), 71);
    EXPECT_EQ(number("state:team_id(2)"), 70);
    EXPECT_NE(run_error("MatchRecord(2)").find("fallback"), std::string::npos);

    run("b.team1 = 10 ok, code, innings = b:validate()");
    EXPECT_TRUE(truth("ok == false and innings == 1")) << "side 2 has no team";
    // flag2 is switched on, off and on again between checks of its neighbours, so a write that
    // touched another flag would show in flag0 or flag1.
    run("b.flag0 = true b.flag2 = true b.flag2 = false b.flag2 = true");
    EXPECT_TRUE(truth("b.flag0 and not b.flag1 and b.flag2"));
    run("b.name = string.rep('x', 40)");
    EXPECT_EQ(text("b.name"), std::string(31, 'x'));
    EXPECT_EQ(number("MatchRecord.NAME_LENGTH"), 31);
    run("c:copy_from(b)");
    EXPECT_EQ(text("c.name"), std::string(31, 'x'));
    EXPECT_TRUE(truth("c.slot == -1"));
}

TEST_F(ScriptedMatch, RecordPairsIterateThreeTimesAndCopyIntoTheRecord) {
    // p is taken once and written through, then the record is read afresh, which works because the
    // member hands out a reference and not a copy.
    run("r = MatchRecord(0) p = r.pairs p:get(2).id = 42 p:get(2).value = 7");
    EXPECT_EQ(number("r.pairs:at(2).id"), 42) << "the pairs member refers to the record's own pairs";
    EXPECT_EQ(number("r.pairs.count"), 3);
    run("steps, ids = 0, {} for i, pair in r.pairs:iterate() do steps = steps + 1 ids[i] = pair.id end");
    EXPECT_EQ(number("steps"), 3);
    // The weights show each id's place: 0 + 42 * 10 + 0 * 100 is 420, and a pair in the wrong
    // position would give 42 or 4200.
    EXPECT_EQ(number("ids[1] + ids[2] * 10 + ids[3] * 100"), 420);
    EXPECT_EQ(number("#r.pairs.table"), 3);
    EXPECT_EQ(number("r.pairs.table[2].value"), 7);

    // A fresh pairs value is all zero; assigning it to the record copies its three pairs in.
    run("q = MatchRecordPairs() v = IdValuePair() v.id = 9 v.value = 3 q:set(3, v)");
    EXPECT_EQ(number("q:get(1).id + q:get(2).value"), 0);
    run("r.pairs = q");
    // Pair 2 held id 42 until the assignment; q's zero replaces it, so all three pairs are
    // overwritten and not just those that were set.
    EXPECT_EQ(number("r.pairs:get(2).id"), 0);
    // 9 * 10 + 3 is 93, both values of the pair in one number.
    EXPECT_EQ(number("r.pairs:get(3).id * 10 + r.pairs:get(3).value"), 93);
    run("q:get(3).id = 1");
    EXPECT_EQ(number("r.pairs:get(3).id"), 9) << "the record holds a copy";
    EXPECT_NE(run_error("q:get(4)").find("pair index"), std::string::npos);
    EXPECT_NE(run_error("q:set(0, v)").find("pair index"), std::string::npos);
    EXPECT_NE(run_error("r.pairs = 5").find("MatchRecordPairs"), std::string::npos);
}

// Positions 1 to 3 only: the position is checked before the pair is read, and an error names the
// argument; the iterate step past the third pair gives one nil.
TEST_F(ScriptedMatch, RecordPairsCheckPositionsBeforeThePair) {
    run("q = MatchRecordPairs() v = IdValuePair() v.id = 5 v.value = 6");
    // Whole messages are compared, since the argument number is the point. q:set(-1, 5) is wrong
    // in both arguments and names the first. In a colon call Lua does not count the object, so the
    // position is argument 1; in the dotted call the object itself is.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"q:get(0)", "test:1: bad argument #1 to 'get' (pair index out of range (1 to 3))"},
        {"q:at(4)", "test:1: bad argument #1 to 'at' (pair index out of range (1 to 3))"},
        {"q:set(4, v)", "test:1: bad argument #1 to 'set' (pair index out of range (1 to 3))"},
        {"q:set(-1, 5)", "test:1: bad argument #1 to 'set' (pair index out of range (1 to 3))"},
        {"q:set(1, 5)", "test:1: bad argument #2 to 'set' (IdValuePair expected, got number)"},
        {"q:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"MatchRecordPairs.get(v, 1)", "test:1: bad argument #1 to 'get' (MatchRecordPairs expected, got IdValuePair)"},
    };
    for (const auto& c : errors) EXPECT_EQ(first_line(run_error(c.code)), c.error) << c.code;
    run("q:set(2, v) v.id = 1");
    EXPECT_EQ(number("q:get(2).id * 10 + q:at(2).value"), 56) << "set copies the pair";
    EXPECT_EQ(number("q:get(1).id + q:get(3).id"), 0);
    // The parentheses after select call the iterator function directly, as a for loop would. The
    // count of 1 tells a returned nil from no value at all, and that nil is what ends a loop.
    EXPECT_TRUE(truth("select('#', select(1, q:iterate())(q, 3)) == 1 and select(1, q:iterate())(q, 3) == nil"));
    EXPECT_TRUE(truth("select('#', select(1, q:iterate())(q, -1)) == 1"));
    // A step from key 1 returns 2 and the second pair, whose id 5 was set above.
    EXPECT_EQ(number("select(2, select(1, q:iterate())(q, 1)).id"), 5);
    EXPECT_EQ(number("select(1, q:iterate())(q, 2)"), 3);
    EXPECT_EQ(number("select(1, q:iterate())(q)"), 1) << "a missing key starts at the first pair";
    EXPECT_EQ(number("select(1, q:iterate())(q, nil)"), 1);
    EXPECT_NE(run_error("q:append(v)").find("append"), std::string::npos);
}

TEST_F(ScriptedMatch, DocumentInfoTextsAreCutAndTheRecordKeepsACopy) {
    run("r = MatchRecord(0) d = DocumentInfo()");
    EXPECT_TRUE(truth("d.option_a and d.option_b")) << "a new header has both options set";
    EXPECT_GT(number("d.created"), 1.6e9) << "created now";
    // Long texts are cut without an error: 200 characters keep their first 127, and 40 keep their
    // first 31.
    run("d.text_a = string.rep('a', 200) d.short_b = string.rep('s', 40) d.number = -5 d.byte_b = 200");
    EXPECT_EQ(text("d.text_a"), std::string(127, 'a'));
    EXPECT_EQ(text("d.short_b"), std::string(31, 's'));
    run("d.modified = 1700000000 r.document = d d.number = 1");
    EXPECT_EQ(number("r.document.number"), -5);
    // 200 comes back as 200, so the byte is unsigned; read as signed it would be -56.
    EXPECT_EQ(number("r.document.byte_b"), 200);
    EXPECT_EQ(number("r.document.modified"), 1700000000);
    EXPECT_EQ(text("r.document.short_b"), std::string(31, 's'));
    // Assigning a document copies it, but reading r.document refers to the record's own header, so
    // this write is still there at the next read.
    run("r.document.option_a = false");
    EXPECT_FALSE(truth("r.document.option_a"));
    run("o = OverrideBlock() o.flag = true r.overrides = o o.flag = false");
    EXPECT_TRUE(truth("r.overrides.flag")) << "the record holds a copy of the override block";
}

TEST_F(ScriptedMatch, ConfigurationBytesAndValidity) {
    run("r = MatchRecord(1)");
    // The three values are packed into one number, 12901, so a single comparison covers them all.
    EXPECT_EQ(number("r.setting04:value() * 10000 + r.setting05:value() * 100 + r.setting09"), 1 * 10000 + 29 * 100 + 1)
        << "the configuration's defaults";
    // setting04 and setting05 are values of their enumerations; integers are taken as well.
    EXPECT_TRUE(truth("r.setting04 == ParamSlotId.param01 and r.setting05 == Enum67.Code29"));
    run("r.setting05 = 7 r.setting09 = 250");
    EXPECT_TRUE(truth("r.setting05 == Enum67.Code7"));
    EXPECT_EQ(number("r.setting09"), 250);
    run("r.setting04 = ParamSlotId.param56 r.setting05 = Enum67.Code66");
    EXPECT_EQ(number("r.setting04:value() * 100 + r.setting05:value()"), 56 * 100 + 66);
    EXPECT_NE(run_error("r.setting04 = 256").find("byte value"), std::string::npos);
    EXPECT_NE(run_error("r.setting05 = ParamSlotId.param01"), "") << "a value of another enumeration";
    // The refused assignment leaves the earlier value, 66, in place.
    EXPECT_EQ(number("r.setting05:value()"), 66);
    // The scene header's five setting bytes, each a value of its own enumeration.
    run("r.scene_setting1 = SetupItemType.Item3 r.scene_setting5 = 255");
    EXPECT_TRUE(truth("r.scene_setting1 == SetupItemType.Item3 and r.scene_setting2 == SetupEnum1.Setup0"));
    EXPECT_EQ(number("r.scene_setting5:value()"), 255) << "a byte its enumeration does not list keeps its value";
    EXPECT_EQ(number("r.scene_setting4:value()"), 0);
    EXPECT_NE(run_error("r.scene_setting3 = -1").find("byte value"), std::string::npos);
    EXPECT_NE(run_error("r.scene_setting3 = SetupItemType.Item3"), "");
    EXPECT_FALSE(truth("r.valid")) << "no teams";
    // Both calls return references into the record: a write through the result shows up when the
    // record is read again.
    run("r:configuration().int_setting = 33 r:side(2).team_id = 20");
    EXPECT_EQ(number("r:configuration().int_setting"), 33) << "the record's own configuration";
    EXPECT_EQ(number("r.team2"), 20) << "the record's own side";
    EXPECT_NE(run_error("r:side(3)").find("side"), std::string::npos);
    run("r.team1 = 10");
    EXPECT_FALSE(truth("r.valid")) << "side 2 still has no team";
}

TEST_F(ScriptedMatch, TeamIdsTravelAsDocumentIdsFromScripts) {
    TeamRecord& linked = world.add_range(600, 6000, 12, true);
    linked.link.linked = 1;
    linked.link.ref_a = linked.link.ref_b = 3;
    linked.link.document_id = 88001;
    context = world.context();
    run("r = MatchRecord(0) r.team1 = 600 r.team2 = 5000 MatchSetup.export_team_ids(r, ctx)");
    EXPECT_EQ(number("r.team1"), 88001);
    EXPECT_EQ(number("r.team2"), -1) << "a team the tables do not hold";
    // The round trip is not symmetric for an unknown team: 5000 was exported as -1, and -1 is
    // imported as 0, so the original id does not come back.
    run("MatchSetup.import_team_ids(r, ctx)");
    EXPECT_EQ(number("r.team1"), 600);
    EXPECT_EQ(number("r.team2"), 0);
    run("MatchSetup.export_scene_graph_id(r, ctx) MatchSetup.import_scene_graph_id(r, ctx)");
    EXPECT_NE(run_error("MatchSetup.export_team_ids(r, r)").find("SaveContext"), std::string::npos);
}

TEST_F(ScriptedMatch, AScriptStartsTheMatchAndCarriesPlayerIdsAsPublishedIds) {
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to 16:
    // 100 bytes would become 112. The memory is zeroed before construct() runs on it.
    MatchStats* stats = static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16));
    std::memset(static_cast<void*>(stats), 0, sizeof(MatchStats));
    stats->construct();
    MatchProgress* progress = static_cast<MatchProgress*>(std::calloc(1, sizeof(MatchProgress)));
    MatchProgress::construct(progress);
    KeyedCurveTable curves;
    LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats);
    lua_setglobal(L, "stats");
    LuaBinding::push_object(L, &g_match_progress_class.descriptor, progress);
    lua_setglobal(L, "progress");
    LuaBinding::push_object(L, &g_keyed_curve_table_class.descriptor, &curves);
    lua_setglobal(L, "curves");

    run("r = MatchRecord(0) r.team1 = 10 r.team2 = 20 r.name = 'Opening day'");
    EXPECT_TRUE(truth("MatchSetup.start_match(r, state, progress, stats, ctx, curves)"));
    EXPECT_STREQ(state->text32, "Opening day");
    EXPECT_EQ(progress->setup_flag, 1);
    EXPECT_EQ(stats->innings[0].lineups.blocks[1][0], 2000);
    EXPECT_NE(run_error("MatchSetup.start_match(r, state, stats, progress, ctx, curves)").find("MatchProgress"),
              std::string::npos);

    // Custom player 12000 is published as 555 (player 1000 is built in).
    std::vector<int16_t> index(PlayerTables::kIndexedIds, -1);
    index[1000] = 0;
    PlayerCardRecord custom;
    custom.init();
    custom.local_player_id = 12000;
    custom.link.document_id = 555;
    // The context now holds the addresses of the local table and card, so the calls that translate
    // player ids have to run while both are alive, within this test.
    context.players = {index.data(), true, &custom, 1};
    state->side_blocks[0].team.sheet.players[1] = 12000;
    // Storing first copies the state's line-up, with 12000 in second place, into the record; the
    // export then works on the record and not on the state.
    run("MatchSetup.store_results(r, state) MatchSetup.export_player_ids(r, ctx)");
    lua_getglobal(L, "r");
    const auto* record = static_cast<const MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, -1, nullptr));
    // The pointer stays good after the pop because the global r still holds the object and keeps
    // it from being collected. The check after the import reads the same record through it.
    lua_pop(L, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->side1.sheet.players[0], 1000) << "a built-in id stays";
    EXPECT_EQ(record->side1.sheet.players[1], 555) << "a custom one becomes its published id";
    run("MatchSetup.import_player_ids(r, ctx)");
    EXPECT_EQ(record->side1.sheet.players[1], 12000);

    // Both objects live in raw memory that free() gives back without running any clean-up, so
    // reset() and clear() have to come first.
    stats->reset();
    std::free(stats);
    MatchProgress::clear(progress);
    std::free(progress);
}

TEST_F(ScriptedMatch, WorkingListFromScripts) {
    run("book = MatchRecordBook() list = book:working_list() r = book:new_record() r.team1 = 10 r.team2 = 20");
    // new_record has taken one entry of the working list, so 99 remain and the next copy gets 101.
    EXPECT_EQ(number("list.free_count"), 99);
    EXPECT_EQ(number("list:add_copy(r)"), 101);
    EXPECT_EQ(number("list:scratch_record()"), 21);
    // A second call reuses slot 21 and fills it from r, so the count is new record, copy and
    // scratch record: 3.
    EXPECT_EQ(number("list:scratch_record(r)"), 21);
    EXPECT_EQ(number("list.count"), 3) << "one scratch record";
    EXPECT_EQ(number("list:find_by_slot(21).team1"), 10);
    // Positions run from 1 to the count, so 4 is just past the end and gives nil.
    EXPECT_TRUE(truth("list:contains_slot(101) and not list:contains_slot(-1) and list:record_at(4) == nil"));
    EXPECT_EQ(number("list:record_at(2).slot"), 101);
    EXPECT_EQ(number("list:slot_of_link_id(4242)"), -1);
    // A record whose second side has no team anywhere goes.
    run("bad = list:record_at(2) bad.team2 = 555");
    // The result says whether anything was removed: true while the record with team 555 is in the
    // list, false on the next call, when the rest have teams the context knows.
    EXPECT_TRUE(truth("list:remove_unresolved(ctx)"));
    EXPECT_FALSE(truth("list:contains_slot(101)"));
    EXPECT_FALSE(truth("list:remove_unresolved(ctx)"));
    EXPECT_FALSE(truth("MatchSetup.remove_unresolved(list, ctx)"));
    EXPECT_NE(run_error("list:remove_unresolved(list)").find("SaveContext"), std::string::npos);
    run("list:close()");
    EXPECT_EQ(number("list.count"), 0);
}

TEST_F(ScriptedMatch, SetupWithoutAnyTeamRaisesAScriptError) {
    // -1 takes a team out of the world's index. With both standard fallback teams gone, a record
    // that names no teams has nothing to be set up with.
    world.index[71] = -1;
    world.index[70] = -1;
    context = world.context();
    run("book = MatchRecordBook() r = book:new_record()");
    EXPECT_NE(run_error("MatchSetup.setup(r, state, ctx)").find("no team"), std::string::npos);
    EXPECT_NE(run_error("MatchSetup.setup(state, r, ctx)").find("MatchRecord"), std::string::npos);
}

}  // namespace
