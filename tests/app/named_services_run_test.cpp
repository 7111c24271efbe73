// The running engine's named services: every name a module looks up is registered after boot (and
// the ones still to come are not), the boot report lists them, and the saved forms reach their
// file systems: a match record saved to a slot file and read back by the next run, the entry
// library, the byte grid and a recording written and read, names that would leave their folder
// refused, damaged and missing files reported with their paths; the loading scene runs to its end.
#include <set>

#include "tests/app/engine_program.h"
#include "tests/app/looked_up_service_names.h"

namespace {

class NamedServices : public EngineProgram {
protected:
    EngineRun run_script(const std::string& name, const std::string& code, const char* frames = "1") {
        write_file(dir_ + "/" + name, code);
        return run({"--frames", frames, "--profile", profile(), dir_ + "/" + name});
    }
    std::string profile() const { return dir_ + "/profile"; }
};

TEST_F(NamedServices, EveryLookedUpNameIsRegisteredAfterBoot) {
    std::string code = "local r = engine.services\n";
    const auto check = [&code](const std::vector<const char*>& names) {
        for (const char* name : names)
            code += std::string("print('service ") + name + " ' .. tostring(r:has('" + name + "')))\n";
    };
    check(registered_service_names());
    check(pending_service_names());
    check(optional_service_names());
    const EngineRun r = run_script("names.lua", code);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : registered_service_names()) EXPECT_HAS(r.out, std::string("service ") + name + " true");
    for (const char* name : pending_service_names()) EXPECT_HAS(r.out, std::string("service ") + name + " false");
    for (const char* name : optional_service_names()) EXPECT_HAS(r.out, std::string("service ") + name + " false");

    // The boot report's line: the count and the names, sorted.
    const std::vector<const char*> registered = registered_service_names();
    const std::set<std::string> expected(registered.begin(), registered.end());
    std::string line = "service registry running              " + std::to_string(expected.size()) + " names:";
    for (const std::string& name : expected) line += " " + name;
    EXPECT_HAS(r.out, line + "\n");
    EXPECT_LACKS(r.err, "is not registered");
    EXPECT_LACKS(r.err, "still registered at the stop");
}

TEST_F(NamedServices, SlotsFilledTheOrdinaryWayAreSavedAndReadByTheNextRun) {
    // The save files are found in the registry under their name, as the slot files' Part says; a
    // script may also hand the book the file system itself. The slots are filled with store_slot
    // alone, so their records keep the slot value -1.
    const EngineRun first = run_script("save.lua",
                                       "local book = MatchRecordBook()\n"
                                       "local a, b = book:new_record(), book:new_record()\n"
                                       "a.team1, a.team2 = 10, 20\n"
                                       "b.team1, b.team2 = 30, 40\n"
                                       "book:store_slot(0, a)\n"
                                       "book:store_slot(2, b)\n"
                                       "print('saved ' .. tostring(book:save_slots(engine.services)))\n"
                                       "print('copy saved ' .. tostring(book:save_record(engine.save_files, a)))\n");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_HAS(first.out, "saved true");
    EXPECT_HAS(first.out, "copy saved true");
    EXPECT_EQ(first.err, "");
    const std::string slot_file = profile() + "/saves/match_slot_02.rec";
    const std::string blob = read_file(slot_file);
    ASSERT_GE(blob.size(), 8u);
    // A schema blob: the layout table's magic 0x1234EDBC in the machine's (little-endian) order.
    EXPECT_EQ(blob.substr(0, 4), std::string("\xBC\xED\x34\x12", 4));
    EXPECT_TRUE(exists(profile() + "/saves/match_slot_00.rec"));
    EXPECT_TRUE(exists(profile() + "/saves/match_slot_100.rec")) << "the working copy's own slot file";
    // The time stamp follows it: "YYYY-MM-DD hh:mm:ss".
    EXPECT_EQ(read_file(profile() + "/saves/match_slots.stamp").size(), 19u);
    // The all-slots file: header 1, three entries (slots 0 to 2), the middle one empty.
    const std::string all_file = profile() + "/saves/match_slots.all";
    const std::string all = read_file(all_file);
    ASSERT_GE(all.size(), 20u);
    const auto word = [&all](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(all.data() + at);
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    };
    EXPECT_EQ(word(0), 1u);
    EXPECT_EQ(word(4), 3u);
    const uint32_t first_size = word(8);
    ASSERT_EQ(first_size, read_file(profile() + "/saves/match_slot_00.rec").size());
    EXPECT_EQ(word(12 + first_size), 0u) << "slot 1 holds no record";
    EXPECT_EQ(word(16 + first_size), blob.size()) << "slot 2's entry holds the slot file's blob";
    EXPECT_EQ(all.substr(20 + first_size), blob);

    const std::string load =
        "local book = MatchRecordBook()\n"
        "book:load_slots(engine.services)\n"
        "for n = 0, 3 do\n"
        "  local r = book:loaded_slot(n)\n"
        "  print('slot ' .. n .. ' ' .. (r and (r.team1 .. ' ' .. r.team2 .. ' slot ' .. r.slot) or 'empty'))\n"
        "end\n";
    const EngineRun second = run_script("load.lua", load);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_HAS(second.out, "slot 0 10 20 slot -1");
    EXPECT_HAS(second.out, "slot 1 empty");
    EXPECT_HAS(second.out, "slot 2 30 40 slot -1");
    EXPECT_HAS(second.out, "slot 3 empty");
    EXPECT_EQ(second.err, "");

    // A damaged record in the all-slots file: reported with its path; the fresh book's slot it
    // was for stays empty (no blank record stands in for it); the run goes on.
    std::string damaged = all;
    damaged[20 + first_size] = 0;
    write_file(all_file, damaged);
    const EngineRun third = run_script("load.lua", load);
    ASSERT_EQ(third.status, 0) << third.out << third.err;
    EXPECT_HAS(third.out, "slot 0 10 20 slot -1");
    EXPECT_HAS(third.out, "slot 2 empty");
    EXPECT_HAS(third.err, "match record slots: '" + all_file + "' is damaged: a record that cannot be read");
    EXPECT_SHUTDOWN(third, kCleanShutdown);
}

TEST_F(NamedServices, NamesThatWouldLeaveTheirFolderAreRefused) {
    const EngineRun r = run_script("escape.lua",
                                   "local list = NameList()\n"
                                   "print('escape ' .. tostring(list:load(engine.save_files, '../escape.txt')))\n"
                                   "print('absolute ' .. tostring(list:load(engine.data_files, '/etc/hostname')))\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "escape false");
    EXPECT_HAS(r.out, "absolute false");
    EXPECT_HAS(r.err, "name list: the file name '../escape.txt' is refused (a '.' or '..' step would leave the folder)");
    EXPECT_HAS(r.err, "name list: the file name '/etc/hostname' is refused (an absolute name)");
}

TEST_F(NamedServices, TheEntryLibraryByteGridAndARecordingAreWrittenAndRead) {
    // The byte grid is data the game reads: the profile's data folder overrides the program's.
    std::string grid;
    for (int i = 0; i < 120; ++i) grid += static_cast<char>(i + 1);
    ASSERT_EQ(system(("mkdir -p '" + profile() + "/data/data/tables'").c_str()), 0);
    write_file(profile() + "/data/data/tables/byte_grid.bin", grid);

    const EngineRun first = run_script(
        "write.lua",
        "local g = ByteGrid20x6()\n"
        "print('grid ' .. tostring(g:load(engine.services)) .. ' ' .. g:value(21, 2) .. ' ' .. g:total(39, 0))\n"
        "local e = LibraryEntry()\n"
        "e.signed_value, e.flag_3 = -7, true\n"
        "local lib = EntryLibrary()\n"
        "lib:add(e, 4, false, false)\n"
        "lib:save(engine.services)\n"
        "local a, b = FrameTrack(), FrameTrack()\n"
        "for t = 1, 5 do a:push(t * 10, 'x') end\n"
        "local set = RecordingSet(engine.services)\n"
        "local pair = set.tracks; pair:set(TrackSlot.first, a); pair:set(TrackSlot.second, b); set.tracks = pair\n"
        "local rec = Recording(engine.services, false)\n"
        "set:capture(rec, 20, 40)\n"
        "rec:save('clip', {id = 9, start = 20, ['end'] = 40})\n");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // Row 1 (key 21) holds bytes 7 to 12; row 19 (key 39) bytes 115 to 120.
    EXPECT_HAS(first.out, "grid true 9 " + std::to_string(115 + 116 + 117 + 118 + 119 + 120));
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(read_file(profile() + "/data/library/entries.bin").substr(0, 4), std::string("\xBC\xED\x34\x12", 4));
    const std::string clip = read_file(profile() + "/saves/game/recordings/clip.rec");
    ASSERT_GE(clip.size(), 28u);
    EXPECT_EQ(clip.substr(0, 4), "REC1");
    EXPECT_EQ(clip.substr(4, 8), std::string("\x09\0\0\0\0\0\0\0", 8));  // the id, little-endian

    const EngineRun second = run_script(
        "read.lua",
        "local lib = EntryLibrary()\n"
        "lib:load(engine.services)\n"
        "print('loaded ' .. lib:count(4, false, false) .. ' ' ..\n"
        "      lib:get(0, 4, false, false).signed_value .. ' ' .. tostring(lib:get(0, 4, false, false).flag_3))\n"
        "local c = FrameTrack()\n"
        "local set = RecordingSet(engine.services)\n"
        "local pair = set.tracks; pair:set(TrackSlot.first, c); set.tracks = pair\n"
        "local header = set:load_and_apply('clip')\n"
        "print('recording ' .. tostring(header.id) .. ' ' .. tostring(header.start) .. ' ' ..\n"
        "      tostring(header['end']) .. ' items ' .. c.count)\n");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_HAS(second.out, "loaded 1 -7 true");
    EXPECT_HAS(second.out, "recording 9 20 40 items 3");
    EXPECT_EQ(second.err, "");

    // Damaged and missing files are reported with their paths; the grid keeps its values.
    write_file(profile() + "/data/data/tables/byte_grid.bin", grid.substr(0, 50));
    write_file(profile() + "/data/library/entries.bin", "not a library");
    ASSERT_EQ(system(("rm '" + profile() + "/saves/game/recordings/clip.rec'").c_str()), 0);
    const EngineRun third = run_script(
        "damaged.lua",
        "local g = ByteGrid20x6()\n"
        "print('grid ' .. tostring(g:load(engine.services)) .. ' ' .. g:value(21, 2))\n"
        "local lib = EntryLibrary()\n"
        "lib:load(engine.services)\n"
        "print('library ' .. lib:count(4, false, false))\n"
        "local header = RecordingSet(engine.services):read_header('clip')\n"
        "print('recording ' .. tostring(header.id))\n");
    ASSERT_EQ(third.status, 0) << third.out << third.err;
    EXPECT_HAS(third.out, "grid false 0");
    EXPECT_HAS(third.out, "library 0");
    EXPECT_HAS(third.out, "recording nil");
    EXPECT_HAS(third.err, "byte grid: '" + profile() + "/data/data/tables/byte_grid.bin' or '");
    EXPECT_HAS(third.err, "is damaged: it holds fewer than 120 bytes");
    EXPECT_HAS(third.err, "entry library: '" + profile() + "/data/library/entries.bin' or '");
    EXPECT_HAS(third.err, "recording: neither '" + profile() + "/saves/game/clip' nor '" + profile() +
                              "/saves/game/recordings/clip.rec' can be read");
    EXPECT_SHUTDOWN(third, kCleanShutdown);
}

TEST_F(NamedServices, TheLoadingSceneRunsToItsEnd) {
    const EngineRun r = run_script("loading.lua",
                                   "calls = {}\n"
                                   "function on_loading_begin() calls[#calls + 1] = 'begin' end\n"
                                   "function on_loading_prepare() calls[#calls + 1] = 'prepare' end\n"
                                   "function on_loading_finish() calls[#calls + 1] = 'finish' end\n"
                                   "function on_loading_hand_over() calls[#calls + 1] = 'hand_over' end\n"
                                   "local world = EntityWorld()\n"
                                   "loader = ScriptScene(engine.services, Scene())\n"
                                   "loader:activate(nil, engine.services, world, {}, {})\n"
                                   "local steps = {}\n"
                                   "function on_frame(frame, dt)\n"
                                   "  loader:update(nil, engine.services, world, dt, nil)\n"
                                   "  steps[#steps + 1] = loader.step\n"
                                   "end\n"
                                   "function on_stop()\n"
                                   "  print('steps ' .. table.concat(steps, ','))\n"
                                   "  print('calls ' .. table.concat(calls, ',', 1, 4))\n"
                                   "end\n",
                                   "8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "steps 1,2,3,4,5,7,7,7");
    EXPECT_HAS(r.out, "calls begin,prepare,finish,hand_over");
    EXPECT_HAS(r.out, "script host      stopping             1 scene switches");
    EXPECT_LACKS(r.err, "is not registered");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A scene the script made and updates past the loading's stall time while its own work keeps the
// loading busy (a search it starts and ends in every frame, which its session still winds down) is
// reported every few seconds of the scene's time, and the scene goes on waiting: the run ends
// cleanly with the journal saved.
TEST_F(NamedServices, ALoadingSceneTheScriptKeepsBusyPastTheStallTimeIsReported) {
    const EngineRun r = run_script("stall.lua",
                                   "function on_loading_begin() end\n"
                                   "function on_loading_prepare() end\n"
                                   "function on_loading_finish() end\n"
                                   "function on_loading_hand_over() end\n"
                                   "local mm = engine.online.session:matchmaker()\n"
                                   "local world = EntityWorld()\n"
                                   "loader = ScriptScene(engine.services, Scene())\n"
                                   "loader:activate(nil, engine.services, world, {}, {})\n"
                                   "function on_frame(frame, dt)\n"
                                   "  mm:start_search(0, MemberProfile(), '', PeerInfo())\n"
                                   "  mm:end_search()\n"
                                   "  loader:update(nil, engine.services, world, 50, nil)\n"
                                   "  if frame == 5 then print('step ' .. loader.step) end\n"
                                   "end\n",
                                   "5");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "step 1");
    EXPECT_HAS(r.out + r.err, "script scene: loading has stalled for ");
    EXPECT_HAS(r.out, "journal saved: ");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
