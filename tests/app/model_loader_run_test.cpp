// Models by name in the running engine: the interactive objects of a setup workspace made with the
// engine's model loader get their models from the model files of the game's data, placed in the
// 3-D scene; a model file that is missing is reported with its path and leaves the object without
// a model.
#include "tests/app/scene_files.h"

namespace {

// Asset tables of one group template of the default group's kinds with twenty plain slots, no
// items and an empty style. The zone object asks for "models/interactive/zone/field_model" as
// soon as a graph is loaded (the group's parts ask for models the data does not have).
constexpr const char* kWorkspace =
    "local function e(i) return {variant = i % 3, angle = 10 * i, key_number = 100 + i} end\n"
    "local slot_lists = {} for l = 0, 3 do local inner = {} for k = 1, 5 do inner[k] = e(l * 5 + k) end\n"
    "  slot_lists[l + 1] = inner end\n"
    "local function colour(r, g, b) return {r = r, g = g, b = b} end\n"
    "local a, b = {}, {} for s = 1, 20 do\n"
    "  a[s] = {key_number_b = 200 + s, position = {0, 0, 0}}\n"
    "  b[s] = {kind = DescKind.stand, mode = 0, attachment_kind = 1, fitting_kind = DescFitting.rail, fitting_style = 3,\n"
    "    extra_kind = 2, finish_kind = 1, part_count = 2, part_variants = {4, 5}, part_variants_b = {6, 7},\n"
    "    step_count = 0, step = Float4ValueA(0, 0, 0, 0), link_index = 3, attachment_variant = 8, param_d = 9,\n"
    "    param_e = 10, param_a = 11, colours_0 = {colour(1, 2, 3), colour(4, 5, 6)},\n"
    "    colours_1 = {colour(7, 8, 9), colour(10, 11, 12)}, colours_2 = {colour(13, 14, 15), colour(16, 17, 30)},\n"
    "    colours_3 = {colour(19, 20, 21), colour(22, 23, 24)}} end\n"
    "local templates = {slot_lists = slot_lists, a_tables = {Arc = a}, b_tables = {Choice4 = b},\n"
    "  templates = {{kind_a = SetupGroupChoiceA.Arc, kind_b = SetupGroupChoiceB.Choice4}}}\n"
    "local style = {slots = {}, textures_a = {}, textures_b = {}}\n"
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
