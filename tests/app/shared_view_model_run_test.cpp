// Shared view-model screens in the running engine: the framework classes' creation functions are
// registered once the framework runs, so a script opens a screen by its view-model class and gets
// one view model per screen key, shared while it is held.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, SharedViewModelsAreMadeByTheirClassesFactories) {
    write_file(dir_ + "/shared.lua",
               "local fw = engine.framework\n"
               "local a = fw:open_shared_view_model(ViewModelRoot, 'hints', UiLayer.main, 5)\n"
               "local b = fw:open_shared_view_model(ViewModelRoot, 'hints', UiLayer.main, 5)\n"
               "local c = fw:open_shared_view_model(ViewModelRoot, 'hints', UiLayer.main, 5, 'second')\n"
               "print('opened', a ~= nil, rawequal(a, b), c ~= nil, rawequal(a, c))\n"
               "fw:release_shared_view_model(ViewModelRoot, 'hints', UiLayer.main)\n"
               "fw:release_shared_view_model(ViewModelRoot, 'hints', UiLayer.main)\n"
               "fw:release_shared_view_model(ViewModelRoot, 'hints', UiLayer.main, 'second')\n");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/shared.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "opened\ttrue\ttrue\ttrue\tfalse");
    EXPECT_HAS(r.out, "class factories  running              88 creation functions registered");
    // Every group of the list is filled by its module in the program.
    EXPECT_LACKS(r.err, "class factories of group");
    // Registered after the framework started, removed before it stops.
    const size_t framework = r.out.find("framework        running");
    const size_t factories = r.out.find("class factories  running");
    const size_t factories_stop = r.out.find("class factories  stopping");
    const size_t framework_stop = r.out.find("framework        stopping");
    ASSERT_NE(factories_stop, std::string::npos);
    ASSERT_NE(framework_stop, std::string::npos);
    EXPECT_LT(framework, factories);
    EXPECT_LT(factories_stop, framework_stop);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
