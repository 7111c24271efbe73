// The engine running the drop sweep (tools/drop_sweep.lua) over every bound class: each method of
// each class is called, what it was passed goes and is collected, and what it handed out, and the
// instance, are used again; the typed pass then hands every function instances of the classes its
// argument checks name (and of the classes of the same base), drops and collects those and uses
// what holds them; an element of a table is used through a new view after what an earlier view
// stored went; each module function is called again with its arguments after what their routes held
// was collected. A value that outlives what it points into shows up as a crash here and as a use
// after free in the address-checked build. The classes are swept in ranges of names, one engine run
// each, so that the runs share the cores. A pass across frames and the elements pass run over the
// same ranges, and so does the released pass: what the routes of a range's classes give lives while
// the engine's own objects run their freeing calls, each followed by frames. Every pass makes a
// class the sweep cannot construct by its route (tests/app/reachability_routes.lua), over the files
// those routes read.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/reach_profile.h"

namespace {

struct NameRange {
    const char* first;  // null: from the first class
    const char* last;   // null: to the last class
};

std::string source_file(const char* relative) { return std::string(kEngineDataDir) + "/../" + relative; }

// A profile holding the files the routes read.
class SweepProfile : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        ASSERT_NO_FATAL_FAILURE(write_reach_files(dir_));
    }

    // The sweep in `mode` ("" for the class passes) over the range, with the routes, for at most
    // `frames` frames (the sweep stops the engine when it is done).
    EngineRun sweep(const NameRange& range, const char* mode, int frames) {
        const std::string script = source_file("tools/drop_sweep.lua");
        EXPECT_TRUE(exists(script)) << script;
        return run({"--frames", std::to_string(frames), "--profile", dir_ + "/profile", script,
                    range.first ? range.first : "", range.last ? range.last : "", mode,
                    source_file("tests/app/reachability_routes.lua"), dir_ + "/files"});
    }
};

class DropSweepRun : public SweepProfile, public ::testing::WithParamInterface<NameRange> {};

// The end of a failed run's output, where the sweep's log names the call it was in.
std::string tail_of(const EngineRun& r) { return r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) + r.err; }

// The routes that need frames gave their instances before the passes ran.
void expect_polled_routes(const EngineRun& r) {
    const size_t at = r.out.find("routes: ");
    ASSERT_NE(at, std::string::npos) << tail_of(r);
    int rows = 0, polled = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "routes: %d rows, %d polled", &rows, &polled), 2);
    EXPECT_GT(rows, 500);
    EXPECT_GT(polled, 5);
}

TEST_P(DropSweepRun, ClassesOutliveWhatTheirValuesCameFromAndTheRunShutsDownCleanly) {
    const EngineRun r = sweep(GetParam(), "", 200);
    ASSERT_EQ(r.status, 0) << tail_of(r);
    EXPECT_HAS(r.out, "clean shutdown");
    expect_polled_routes(r);
    // The range held classes, and their methods were called.
    const size_t summary = r.out.find("drop sweep: ");
    ASSERT_NE(summary, std::string::npos) << tail_of(r);
    int classes = 0, calls = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary, "drop sweep: %d classes, %d calls", &classes, &calls), 2);
    EXPECT_GT(calls, 100);
    EXPECT_HAS(r.out, "class ");
    // Every range holds modules, whose functions were called twice each at least.
    const size_t modules_at = r.out.find("module pass: ");
    ASSERT_NE(modules_at, std::string::npos) << r.out.substr(summary);
    int modules = 0, module_calls = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + modules_at, "module pass: %d modules, %d calls", &modules, &module_calls), 2);
    EXPECT_GT(modules, 0);
    EXPECT_GT(module_calls, modules);
    // The typed pass handed instances to the range's functions, and instances of classes of the
    // same base in their place.
    const size_t typed = r.out.find("typed pass: ");
    ASSERT_NE(typed, std::string::npos) << r.out.substr(summary);
    int handed = 0, kept = 0, siblings = 0, capped = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + typed,
                          "typed pass: %d instances handed to functions, %d kept by what holds them, %d calls with a "
                          "sibling class, %d classes whose holders the heap capped",
                          &handed, &kept, &siblings, &capped),
              4);
    EXPECT_GT(handed, 100);
    EXPECT_GT(siblings, 10);
    // Only the few classes whose instances come with a large owner stop making holders early.
    EXPECT_LE(capped, 2);
    // The freeing pass ran over the range's classes, and elements of tables were used through new
    // views.
    EXPECT_HAS(r.out, "freeing pass: ");
    const size_t stored = r.out.find("stored-values pass: ");
    ASSERT_NE(stored, std::string::npos) << r.out.substr(summary);
    int elements = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + stored, "stored-values pass: %d elements", &elements), 1);
    EXPECT_GT(elements, 10);
}

// The pass across frames: what each class's instance registers in the first frame (callbacks in its
// members and arguments, handler tables) is harmed in the second (the callbacks, armed, free and
// collect their instance while whoever called them is inside the call; what the instances were
// handed goes; their freeing methods run) and used in the third, with the engine's frame steps in
// between. The run ends after the third frame and shuts down cleanly.
TEST_P(DropSweepRun, WhatIsRegisteredInOneFrameIsHarmedInTheNextAndUsedInAThird) {
    const EngineRun r = sweep(GetParam(), "frames", 200);
    ASSERT_EQ(r.status, 0) << tail_of(r);
    EXPECT_HAS(r.out, "clean shutdown");
    expect_polled_routes(r);
    EXPECT_HAS(r.out, "frame 3\n");
    const size_t summary = r.out.find("frames pass: ");
    ASSERT_NE(summary, std::string::npos) << tail_of(r);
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
    const EngineRun r = sweep(GetParam(), "elements", 200);
    ASSERT_EQ(r.status, 0) << tail_of(r);
    EXPECT_HAS(r.out, "clean shutdown");
    expect_polled_routes(r);
    const size_t summary = r.out.find("elements pass: ");
    ASSERT_NE(summary, std::string::npos) << tail_of(r);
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

// The released pass: what the routes of the range's classes give (their owners dropped), and what
// that hands out, lives while each freeing call of the engine table's objects runs, each followed
// by frames, so that the engine's own frame steps meet what was made from the objects they freed;
// then every kept value is used, frames run and the run shuts down cleanly.
TEST_P(DropSweepRun, RouteValuesOutliveTheEngineObjectsFreeingCallsAndTheFramesAfter) {
    const EngineRun r = sweep(GetParam(), "released", 400);
    ASSERT_EQ(r.status, 0) << tail_of(r);
    EXPECT_HAS(r.out, "clean shutdown");
    expect_polled_routes(r);
    const size_t summary = r.out.find("released pass: ");
    ASSERT_NE(summary, std::string::npos) << tail_of(r);
    int routes = 0, values = 0, frees = 0, frames = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary,
                          "released pass: %d routes, %d values kept, %d freeing calls of the engine's objects, each "
                          "followed by %d frames",
                          &routes, &values, &frees, &frames),
              4);
    EXPECT_GT(routes, 20);
    EXPECT_GT(values, routes);
    EXPECT_GT(frees, 5);
    EXPECT_GT(frames, 0);
}

// The freeing pass over the objects of the `engine` table: what each hands out is kept while one
// of its methods that may free or move it runs (handed what it freed when it asks for it), then
// used again; then the elements pass over the same objects. The run shuts down cleanly.
TEST_F(EngineProgram, TheEngineTablesObjectsOutliveWhatTheirFreeingCallsFree) {
    const std::string script = source_file("tools/drop_sweep.lua");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", script, "", "", "engine"});
    ASSERT_EQ(r.status, 0) << tail_of(r);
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
