// The engine executable run as a program over temporary profile folders: two runs in a row, bad
// command lines, a profile that cannot be made, a failing frame handler and damaged saved files.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, SecondRunReadsWhatTheFirstSaved) {
    const std::string profile = dir_ + "/new/profile";  // missing: the first run creates it
    const EngineRun first = run({"--profile", profile});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_HAS(first.out, "This is the first run over this profile.");
    EXPECT_HAS(first.out, "Welcome to the nets, Ann: run 1, 30 balls bowled so far.");
    EXPECT_HAS(first.out, "no saved journal at '" + profile + "/saves/game/events/events.usf' yet");
    EXPECT_HAS(first.out, "journal saved: 1 runs");
    // Every service is listed with its state, then stopped in reverse order.
    const size_t framework = first.out.find("framework        running");
    const size_t script = first.out.find("script           running");
    const size_t script_stop = first.out.find("script           stopping");
    const size_t framework_stop = first.out.find("framework        stopping");
    ASSERT_NE(framework, std::string::npos);
    for (const char* service : {"render device", "user file store", "file service", "input", "text tables",
                                "event journal", "tweens", "document records"}) {
        const size_t at = first.out.find("engine:   " + std::string(service) + " ");
        ASSERT_NE(at, std::string::npos) << service;
        EXPECT_LT(framework, at) << service;
        EXPECT_LT(at, script) << service;
    }
    EXPECT_LT(script, script_stop);
    EXPECT_LT(first.out.find("render device    stopping"), framework_stop);
    EXPECT_LT(script_stop, first.out.find("render device    stopping"));
    EXPECT_HAS(first.out, "30 headless frames");
    EXPECT_HAS(first.out, "30 frames presented");
    EXPECT_HAS(first.out, "1 mouse, 1 keyboard, 4 controllers");
    EXPECT_HAS(first.out, "main.lua: input devices: 1 Keyboard, 1 Mouse, 4 Controller");
    EXPECT_HAS(first.out, "swing tween at 100 of 100");
    EXPECT_SHUTDOWN(first, kDevicesReleased | kNamesReleased | kCleanShutdown | kNoErrors);

    // The saved record: an 8-byte header whose first word is the script's tag 'NETS' with the
    // masked bit, then the payload.
    const std::string saved = read_file(profile + "/saves/game/nets/last_run.usf");
    ASSERT_GE(saved.size(), 8u + std::string("run 1 balls 30").size());
    const auto* b = reinterpret_cast<const unsigned char*>(saved.data());
    EXPECT_EQ(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24, 0xCE455453u);

    const EngineRun second = run({"--profile", profile});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_HAS(second.out, "The last run saved: run 1 balls 30");
    EXPECT_HAS(second.out, "Welcome to the nets, Ann: run 2, 60 balls bowled so far.");
    EXPECT_HAS(second.out, "journal saved: 2 runs");
    EXPECT_LACKS(second.out, "no saved journal");
    EXPECT_EQ(second.err, "");
}

TEST_F(EngineProgram, BadCommandLinesAreRefusedWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--frames", "ten"}, "--frames 'ten' is not a number of frames from 0 to 1000000"},
        {{"--frames", "-1"}, "--frames '-1' is not a number of frames"},
        {{"--frames", "5x"}, "--frames '5x' is not a number of frames"},
        {{"--frames", "99999999999999999999"}, "is not a number of frames"},
        {{"--frames"}, "--frames needs a number of frames"},
        {{"--profile"}, "--profile needs a folder"},
        {{"--profile", ""}, "--profile '' is not a folder"},
        {{"--loud"}, "unknown option '--loud'"},
    };
    for (const Case& c : cases) {
        const EngineRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_HAS(r.err, c.message);
        EXPECT_HAS(r.err, "usage: engine [--frames N] [--profile DIR] [--registry-groups] [--] [script.lua [arguments...]]");
        EXPECT_LACKS(r.out, "services");  // nothing started
    }
    const EngineRun missing = run({"--profile", dir_ + "/p", dir_ + "/none.lua"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_HAS(missing.err, "cannot open script '" + dir_ + "/none.lua'");
}

TEST_F(EngineProgram, ProfileThatCannotBeMadeStopsWithStatusOne) {
    write_file(dir_ + "/plain", "a file, not a folder");
    const std::string profile = dir_ + "/plain/profile";
    const EngineRun r = run({"--profile", profile, "--frames", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_HAS(r.err, "the profile folder '" + profile + "' cannot be created");
    EXPECT_HAS(r.err, "user file store failed to start");
    EXPECT_HAS(r.out, "user file store  failed");
    EXPECT_HAS(r.out, "script           not started");
    // What started before it is stopped again; no frame runs.
    EXPECT_HAS(r.out, "render device    stopping");
    EXPECT_LACKS(r.out, "headless frames");
    EXPECT_LACKS(r.out, "clean shutdown");
}

TEST_F(EngineProgram, FrameHandlerErrorStopsTheLoopAndTheShutdownKeepsTheWrite) {
    const std::string script = dir_ + "/failing.lua";
    write_file(script,
               "local d = UserFileDescriptor()\n"
               "d.folder, d.file, d.tag, d.max_size = 'kept', 'note', 7, 64\n"
               "function on_frame(frame)\n"
               "  if frame == 1 then\n"
               "    engine.user_files:write(engine.user, d, UserFileBytes('written before the error'), nil,\n"
               "      UserFileBytes(), true)\n"
               "  end\n"
               "  if frame == 2 then local t = nil; return t.missing end\n"
               "end\n");
    const std::string profile = dir_ + "/profile";
    const EngineRun r = run({"--frames", "10", "--profile", profile, script});
    EXPECT_EQ(r.status, 1);
    EXPECT_HAS(r.err, "failing.lua:8:");
    EXPECT_HAS(r.err, "stack traceback");
    EXPECT_HAS(r.err, "the frame handler failed in frame 2");
    EXPECT_HAS(r.out, "2 headless frames");
    EXPECT_HAS(r.out, "framework        stopping");
    EXPECT_HAS(r.out, "journal saved");
    EXPECT_LACKS(r.out, "clean shutdown");
    const std::string note = read_file(profile + "/saves/game/kept/note.usf");
    EXPECT_EQ(note.size(), 8u + std::string("written before the error").size());
}

TEST_F(EngineProgram, EntryScriptErrorStopsWhatStarted) {
    const std::string script = dir_ + "/broken.lua";
    write_file(script, "local engine_table = engine\nreturn engine_table.no_such_service.value\n");
    const EngineRun r = run({"--profile", dir_ + "/profile", script});
    EXPECT_EQ(r.status, 1);
    EXPECT_HAS(r.err, "broken.lua:2: attempt to index field 'no_such_service'");
    EXPECT_HAS(r.err, "script failed to start: stopping");
    EXPECT_HAS(r.out, "event journal    stopping");
    EXPECT_HAS(r.out, "framework        stopping");
    EXPECT_LACKS(r.out, "headless frames");
    EXPECT_SHUTDOWN(r, kNamesReleased);
}

// Files that cannot be saved are said, by name and with what is lost, and the run ends with an
// error: a journal whose file is a folder (the boot says so too), a record whose write fails (its
// temporary goes with the failure).
TEST_F(EngineProgram, FilesThatCannotBeSavedAreReportedAndTheRunEndsWithAnError) {
    const std::string profile = dir_ + "/profile";
    const std::string journal = profile + "/saves/game/events/events.usf";
    const std::string record = profile + "/saves/game/nets/last_run.usf";
    ASSERT_EQ(std::system(("mkdir -p '" + journal + "' '" + record + "'").c_str()), 0);

    const EngineRun r = run({"--profile", profile});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_HAS(r.err, "the saved journal '" + journal + "' is a folder, not a journal file");
    EXPECT_LACKS(r.out, "no saved journal at");
    EXPECT_HAS(r.err, "the journal could not be saved to '" + journal + "'");
    EXPECT_HAS(r.err, "1 runs, ");
    EXPECT_HAS(r.err, " events not saved");
    EXPECT_HAS(r.err, "user file store: writing '" + record + "' failed");
    EXPECT_FALSE(exists(record + ".tmp"));
    EXPECT_FALSE(exists(journal + ".tmp"));
    EXPECT_LACKS(r.out, "clean shutdown");
}

TEST_F(EngineProgram, DamagedSavedFilesAreReportedAndStartOver) {
    const std::string profile = dir_ + "/profile";
    ASSERT_EQ(run({"--profile", profile}).status, 0);
    const std::string journal = profile + "/saves/game/events/events.usf";
    const std::string record = profile + "/saves/game/nets/last_run.usf";
    ASSERT_TRUE(exists(journal));
    ASSERT_TRUE(exists(record));
    write_file(journal, std::string(40, '\x5A'));
    std::string damaged = read_file(record);
    damaged[damaged.size() - 1] ^= 0x40;  // one payload bit: the checksum no longer matches
    write_file(record, damaged);

    const EngineRun r = run({"--profile", profile});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "saved journal '" + journal + "' is damaged: the journal starts fresh");
    EXPECT_HAS(r.out, record + " cannot be read (result 0x100005): starting over");
    EXPECT_HAS(r.out, "Welcome to the nets, Ann: run 1, 30 balls");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A saved journal shorter than its 8-byte header (cut while it was first written, or emptied) is a
// damaged one: it is reported so and the journal starts fresh and is saved over it, as a journal
// of 40 damaged bytes is. One that could not be read would be kept, and every later run end with
// status 1.
TEST_F(EngineProgram, ASavedJournalShorterThanItsHeaderIsDamagedAndStartsOver) {
    const std::string profile = dir_ + "/profile";
    const std::string journal = profile + "/saves/game/events/events.usf";
    write_file(dir_ + "/empty.lua", "\n");
    ASSERT_EQ(std::system(("mkdir -p '" + profile + "/saves/game/events'").c_str()), 0);
    for (size_t n = 0; n < 8; ++n) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        write_file(journal, std::string("\xCE\x45\x54\x53\x01\x02\x03", n));
        const EngineRun r = run({"--frames", "1", "--profile", profile, dir_ + "/empty.lua"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, "saved journal '" + journal + "' is damaged: the journal starts fresh");
        EXPECT_LACKS(r.err, "cannot be read");
        EXPECT_HAS(r.out, "journal saved: 1 runs");
        EXPECT_GT(read_file(journal).size(), 8u) << "this run's journal is saved over it";
    }
}

// The journal's own requests have room of their own in the user file store's queue: a script that
// fills the 16 shared entries at its top level does not keep the journal from loading the earlier
// runs and saving this one.
TEST_F(EngineProgram, TheJournalLoadsAndSavesBehindAFullQueueOfScriptWrites) {
    const std::string profile = dir_ + "/profile";
    write_file(dir_ + "/empty.lua", "\n");
    ASSERT_EQ(run({"--frames", "1", "--profile", profile, dir_ + "/empty.lua"}).status, 0);
    write_file(dir_ + "/sixteen.lua", R"(
for i = 1, 16 do
  local d = UserFileDescriptor()
  d.folder, d.file = "many", "f" .. i
  engine.user_files:write(engine.user, d, UserFileBytes("save " .. i), nil, UserFileBytes(), true)
end
)");
    const EngineRun r = run({"--frames", "1", "--profile", profile, dir_ + "/sixteen.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_HAS(r.out, "journal saved: 2 runs");
    EXPECT_TRUE(exists(profile + "/saves/game/many/f16.usf"));
}

}  // namespace
