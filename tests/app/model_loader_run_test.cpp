// Models by name in the running engine: the interactive objects of a setup workspace made with the
// engine's model loader get their models from the model files of the game's data, placed in the
// 3-D scene; a model file that is missing is reported with its path and leaves the object without
// a model.
#include "tests/app/scene_files.h"

namespace {

// The workspace of kWorkspaceAssetTables. The zone object asks for
// "models/interactive/zone/field_model" as soon as a graph is loaded (the group's parts ask for
// models the data does not have).
const std::string kWorkspace = std::string(kWorkspaceAssetTables) +
    "local ws = SetupWorkspace(0, engine.model_loader, 0, engine.resources, 0, 0, 0, 0, 0, 0, 0)\n"
    "ws:load_graph(SetupGraph(), {}, style, {}, {{}, {}, {}, {}}, templates)\n"
    "ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0.1, false, false)\n"
    "print('updated')\n"
    "function on_stop() ws:release() print('released') end\n";

// The zone's model is drawn in every frame while the workspace holds it, as a model a setup scene
// places is.
TEST_F(SceneRun, AWorkspaceObjectsModelIsLoadedByNameThroughTheEnginesModelLoader) {
    write_data("models/interactive/zone/field_model", triangle_model());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kWorkspace, "2", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "updated");
    EXPECT_HAS(r.out, "released");
    ASSERT_EQ(frames.size(), 2u);
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_HAS(frames[f], "DrawIndexed 0 3 vs vs model ps ps model v0 0 0 0") << "frame " << f + 1;
    // The model was placed in the scene while the workspace held it, and given back with it.
    EXPECT_HAS(r.out, "3-D scene        running              1 models, 1 render objects");
    EXPECT_HAS(r.out, "3-D scene        stopping             0 models, 0 render objects");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased);
    EXPECT_LACKS(r.err, "field_model");
}

TEST_F(SceneRun, AMissingModelOfAWorkspaceObjectIsReportedWithItsPathAndLeavesItWithout) {
    const EngineRun r = run_script(kWorkspace, "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "updated");
    EXPECT_HAS(r.err, "3-D scene: '" + data_file("models/interactive/zone/field_model") + "' or '");
    EXPECT_HAS(r.out, "3-D scene        running              0 models, 0 render objects");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// The model loader is checked as the workspace's second argument.
TEST_F(SceneRun, AWorkspaceGivenAnotherObjectForItsModelLoaderIsAScriptError) {
    const EngineRun r = run_script("SetupWorkspace(0, engine.resources, 0, 0, 0, 0, 0, 0, 0, 0, 0)\n", "1");
    EXPECT_NE(r.status, 0);
    EXPECT_HAS(r.err, "ModelLoader expected");
}

// The engine's file loader reads the data files for a script's model file slot: a file that is
// there is read without a word, a missing one is reported with its path.
TEST_F(SceneRun, AModelFileSlotReadsTheDataFilesThroughTheEnginesFileLoader) {
    write_data("models/data/kept.bin", triangle_model());
    const EngineRun r = run_script(
        "local slot = ModelFileSlot()\n"
        "slot:set_loader(engine.file_loader)\n"
        "slot:read('kept')\n"
        "print('read kept')\n"
        "slot:read('gone')\n"
        "print('read gone')\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "read gone");
    EXPECT_HAS(r.err, "'" + data_file("models/data/gone.bin") + "' or '");
    EXPECT_LACKS(r.err, "kept.bin");
}

// A slot given another object for its loader is a script error naming the loader's class.
TEST_F(SceneRun, AModelFileSlotGivenAnotherObjectForItsLoaderIsAScriptError) {
    const EngineRun r = run_script("ModelFileSlot():set_loader(engine.model_loader)\n", "1");
    EXPECT_NE(r.status, 0);
    EXPECT_HAS(r.err, "FileLoader expected");
}

}  // namespace
