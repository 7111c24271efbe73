// The settings files read at boot: lines of any length are read whole, and a report names the
// line it is about.
#include <sys/stat.h>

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

}  // namespace
