// The settings files read at boot: lines of any length are read whole, and a report names the
// line it is about; a file larger than a settings file may be is reported and not read.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, SettingsLinesAreReadWholeAndReportedByTheirNumber) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    // Line 1: a comment longer than any fixed line buffer (its tail holds no '='); line 2: not a
    // setting; line 3: longer than a setting may be; line 4: not a setting either.
    write_file(profile + "/settings.cfg", "# " + std::string(700, 'a') + "\n" + "oops\n" +
                                              "key = " + std::string(70000, 'v') + "\n" + "again\n");
    write_file(dir_ + "/empty.lua", "\n");
    const EngineRun r = run({"--frames", "0", "--profile", profile, dir_ + "/empty.lua"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string file = profile + "/settings.cfg";
    EXPECT_EQ(r.err.find(file + ":1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(file + ":2: not a 'key = value' line"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(file + ":3: a line longer than 65536 bytes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(file + ":4: not a 'key = value' line"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(file + ":5:"), std::string::npos) << r.err;
}

// Something other than a regular file in a settings file's place (a pipe nobody writes, a folder)
// is reported and passed over; the boot goes on with the defaults.
TEST_F(EngineProgram, ASettingsPathThatIsNoRegularFileIsReportedAndPassedOver) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(dir_ + "/empty.lua", "\n");
    const std::string file = profile + "/settings.cfg";
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        std::system(("rm -rf '" + file + "'").c_str());
        ASSERT_EQ(pipe ? mkfifo(file.c_str(), 0644) : mkdir(file.c_str(), 0755), 0);
        const EngineRun r = run({"--frames", "0", "--profile", profile, dir_ + "/empty.lua"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_HAS(r.err, file + " is not a regular file: its settings are not read");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// A settings file up to 1 MiB is read; a larger one (sparse here, so the test writes no
// gigabytes) is reported by path and size, none of its settings is taken, and the boot goes on
// without it. Its first line is a setting whose value is reported as out of range when read.
TEST_F(EngineProgram, ASettingsFileLargerThanTheBoundIsReportedAndNotRead) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(dir_ + "/ran.lua", "print('ran')\n");
    const std::string file = profile + "/settings.cfg";
    const struct {
        long long size;
        bool read;
    } cases[] = {{1LL << 20, true}, {(1LL << 20) + 1, false}, {3LL << 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        write_file(file, "script.memory_mb = 1\n");
        ASSERT_EQ(truncate(file.c_str(), c.size), 0);
        const EngineRun r = run({"--frames", "0", "--profile", profile, dir_ + "/ran.lua"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_HAS(r.out, "ran");
        const std::string refused = file + " is " + std::to_string(c.size) +
                                    " bytes, larger than a settings file may be (1048576 bytes): its settings are not read";
        const bool reported = r.err.find(refused) != std::string::npos;
        const bool applied = r.err.find("setting script.memory_mb = '1' is not a number from 16 to") != std::string::npos;
        EXPECT_EQ(reported, !c.read) << r.err;
        EXPECT_EQ(applied, c.read) << r.err;
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// Files the settings name that the data files refuse (a name that would leave the folder): each
// is said in one line, the refusal with what it leaves undone, and the run goes on.
TEST_F(EngineProgram, FilesTheSettingsNameThatTheDataRefuseAreSaidInOneLineEach) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg",
               "team_data = ../teams.txt\nshader_library = ../engine\nvertex_formats = ../formats\n");
    write_file(dir_ + "/empty.lua", "\n");
    const EngineRun r = run({"--frames", "0", "--profile", profile, dir_ + "/empty.lua"});
    EXPECT_EQ(r.status, 0) << r.err;
    const struct {
        const char* name;
        const char* line;
    } rows[] = {
        {"../teams.txt", "team data: the file name '../teams.txt' is refused (a '.' or '..' step would leave the "
                         "folder); the engine runs with no teams"},
        {"../engine", "shader library: the file name '../engine.lb' is refused (a '.' or '..' step would leave the "
                      "folder); the engine runs without its shader library"},
        {"../formats", "shader library: the file name '../formats.vfl.lb' is refused (a '.' or '..' step would leave "
                       "the folder); the engine runs without its vertex-format library"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        size_t lines = 0;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);) lines += line.find(row.name) != std::string::npos;
        EXPECT_EQ(lines, 1u) << r.err;
        EXPECT_HAS(r.err, row.line);
    }
}

}  // namespace
