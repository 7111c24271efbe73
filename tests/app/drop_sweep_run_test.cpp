// The engine running the drop sweep (tools/drop_sweep.lua) over every bound class: each method of
// each class is called, what it was passed goes and is collected, and what it handed out, and the
// instance, are used again; the typed pass then hands every function instances of the classes its
// argument checks name, drops and collects those and uses what holds them. A value that outlives
// what it points into shows up as a crash here and as a use after free in the address-checked
// build. The classes are swept in ranges of names, one engine run each, so that the runs share
// the cores. A pass across frames and the elements pass run over the same ranges.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"

namespace {

struct NameRange {
    const char* first;  // null: from the first class
    const char* last;   // null: to the last class
};

class DropSweepRun : public EngineProgram, public ::testing::WithParamInterface<NameRange> {};

TEST_P(DropSweepRun, ClassesOutliveWhatTheirValuesCameFromAndTheRunShutsDownCleanly) {
    const std::string script = std::string(kEngineDataDir) + "/../tools/drop_sweep.lua";
    ASSERT_TRUE(exists(script)) << script;
    std::vector<std::string> args{"--frames", "1", "--profile", dir_ + "/profile", script};
    // The script reads its range from its arguments: an empty first name starts at the beginning.
    args.push_back(GetParam().first ? GetParam().first : "");
    if (GetParam().last) args.push_back(GetParam().last);
    const EngineRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_HAS(r.out, "clean shutdown");
    // The range held classes, and their methods were called.
    const size_t summary = r.out.find("drop sweep: ");
    ASSERT_NE(summary, std::string::npos) << r.out;
    int classes = 0, calls = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary, "drop sweep: %d classes, %d calls", &classes, &calls), 2);
    EXPECT_GT(calls, 100);
    EXPECT_HAS(r.out, "class ");
    // The typed pass handed instances to the range's functions.
    const size_t typed = r.out.find("typed pass: ");
    ASSERT_NE(typed, std::string::npos) << r.out.substr(summary);
    int handed = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + typed, "typed pass: %d instances", &handed), 1);
    EXPECT_GT(handed, 100);
    // The freeing pass ran over the range's classes.
    EXPECT_HAS(r.out, "freeing pass: ");
}

// The pass across frames: what each class's instance registers in the first frame (callbacks in its
// members and arguments, handler tables) is harmed in the second (the callbacks, armed, free and
// collect their instance while whoever called them is inside the call; what the instances were
// handed goes; their freeing methods run) and used in the third, with the engine's frame steps in
// between. The run ends after the third frame and shuts down cleanly.
TEST_P(DropSweepRun, WhatIsRegisteredInOneFrameIsHarmedInTheNextAndUsedInAThird) {
    const std::string script = std::string(kEngineDataDir) + "/../tools/drop_sweep.lua";
    std::vector<std::string> args{"--frames", "10", "--profile", dir_ + "/profile", script,
                                  GetParam().first ? GetParam().first : "", GetParam().last ? GetParam().last : "",
                                  "frames"};
    const EngineRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_HAS(r.out, "clean shutdown");
    EXPECT_HAS(r.out, "3 headless frames");
    const size_t summary = r.out.find("frames pass: ");
    ASSERT_NE(summary, std::string::npos) << r.out;
    int classes = 0, callbacks = 0, called = 0, used = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary,
                          "frames pass: %d classes, %d callbacks registered, %d calls back, %d instances", &classes,
                          &callbacks, &called, &used),
              4);
    EXPECT_GT(classes, 100);
    EXPECT_GT(callbacks, 20);
    EXPECT_GT(used, 50);
}

// The elements pass: what each class's instance hands out, what that hands out in turn and what
// its calls were given are kept while the instance frees, moves or reloads its elements or is
// collected, then used with arguments; the instances are made with new instances as arguments and
// again with the engine's own objects; what other classes make from an instance is used after the
// instance's calls ran again with new arguments. The run shuts down cleanly.
TEST_P(DropSweepRun, ElementsOutliveTheCallsThatFreeMoveOrDropTheirContainers) {
    const std::string script = std::string(kEngineDataDir) + "/../tools/drop_sweep.lua";
    std::vector<std::string> args{"--frames", "1", "--profile", dir_ + "/profile", script,
                                  GetParam().first ? GetParam().first : "", GetParam().last ? GetParam().last : "",
                                  "elements"};
    const EngineRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_HAS(r.out, "clean shutdown");
    const size_t summary = r.out.find("elements pass: ");
    ASSERT_NE(summary, std::string::npos) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    int classes = 0, trials = 0, used = 0, dependents = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary,
                          "elements pass: %d classes, %d trials, %d values used again after their container freed, "
                          "moved or dropped them, %d values made",
                          &classes, &trials, &used, &dependents),
              4);
    EXPECT_GT(classes, 100);
    EXPECT_GT(trials, 40);
    EXPECT_GT(used, 100);
    EXPECT_GT(dependents, 0);
}

// The freeing pass over the objects of the `engine` table: what each hands out is kept while one
// of its methods that may free or move it runs (handed what it freed when it asks for it), then
// used again; then the elements pass over the same objects. The run shuts down cleanly.
TEST_F(EngineProgram, TheEngineTablesObjectsOutliveWhatTheirFreeingCallsFree) {
    const std::string script = std::string(kEngineDataDir) + "/../tools/drop_sweep.lua";
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", script, "", "", "engine"});
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_HAS(r.out, "clean shutdown");
    const size_t summary = r.out.find("engine freeing pass: ");
    ASSERT_NE(summary, std::string::npos) << r.out;
    int objects = 0, calls = 0, used = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary, "engine freeing pass: %d objects of the engine table, %d calls, %d values",
                          &objects, &calls, &used),
              3);
    EXPECT_GT(objects, 40);
    EXPECT_GT(used, 10);
    // What nodes made in the engine's environment kept, among others, after its next calls.
    const size_t elements = r.out.find("engine elements pass: ");
    ASSERT_NE(elements, std::string::npos) << r.out.substr(summary);
    int trials = 0, kept = 0, dependents = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + elements,
                          "engine elements pass: %d trials, %d values used again after their container freed or "
                          "moved them, %d values made",
                          &trials, &kept, &dependents),
              3);
    EXPECT_GT(dependents, 5);
}

// Ranges of about a thousand methods each; '~' sorts after every letter, so "De~" ends the range of
// names up to those starting with "De".
INSTANTIATE_TEST_SUITE_P(Ranges, DropSweepRun,
                         ::testing::Values(NameRange{nullptr, "De~"}, NameRange{"Df", "In~"}, NameRange{"Io", "Pa~"},
                                           NameRange{"Pb", "Re~"}, NameRange{"Rf", "Sk~"}, NameRange{"Sl", "Tq~"},
                                           NameRange{"Tr", "UiL~"}, NameRange{"UiM", nullptr}),
                         [](const ::testing::TestParamInfo<NameRange>& info) {
                             std::string name = std::string("From") + (info.param.first ? info.param.first : "Start");
                             name += std::string("To") + (info.param.last ? info.param.last : "End");
                             for (char& c : name)
                                 if (c == '~') c = 'z';
                             return name;
                         });

}  // namespace
