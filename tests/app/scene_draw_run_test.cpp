// The 3-D scene drawn in the running engine: the engine's shader set read at boot from the data
// folder (and kept equal to what its writer makes), a model file's mesh drawn with the engine's
// techniques as the headless device records it, and libraries that cannot be used reported with
// their paths while the engine runs on without them.
#include "tests/app/scene_files.h"

namespace {

// The draw lines of a frame's capture.
std::vector<std::string> draws_of(const std::string& calls) {
    std::vector<std::string> out;
    std::stringstream in(calls);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Draw", 0) == 0) out.push_back(line);
    return out;
}

constexpr const char* kPlaceTriangle =
    "local m = ModelObject(engine.scene, nil)\n"
    "m.model_name = 'models/triangle.mdl'\n"
    "m:set_visible(true)\n"
    "local parent = Matrix4()\n"
    "function on_frame(frame, dt)\n"
    "  m:update(dt, parent)\n"
    "  if frame == 3 then m:set_visible(false) end\n"
    "  if frame == 4 then m:set_visible(true) end\n"
    "end\n"
    "function on_stop() m:release() m = nil collectgarbage() end\n";

// Every frame that shows the model draws its three indices once, after the frame's clear, with
// the engine's rigid model shaders, from the file's first vertex; the frame whose script hid it
// draws nothing.
TEST_F(SceneRun, AModelIsDrawnWithTheEngineShaderSet) {
    write_data("models/triangle.mdl", triangle_model());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kPlaceTriangle, "5", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "shader library   running              shaders/engine: ");
    EXPECT_HAS(r.out, "5 frames; in view: 1 in the last, 4 in all; 1 draws in the last, 4 in all");
    ASSERT_EQ(frames.size(), 5u) << r.out;
    for (size_t f = 0; f < frames.size(); ++f) {
        const std::vector<std::string> draws = draws_of(frames[f]);
        if (f == 2) {
            EXPECT_TRUE(draws.empty()) << frames[f];
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << "frame " << f + 1 << "\n" << frames[f];
        EXPECT_EQ(draws[0], "DrawIndexed 0 3 vs vs model ps ps model v0 0 0 0");
        EXPECT_LT(frames[f].find("ClearRenderTargetView"), frames[f].find("DrawIndexed")) << frames[f];
        EXPECT_HAS(frames[f], "VsSetConstantBuffers 1 1");  // the object's world matrices
    }
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
}

// The library files under data/shaders/ are what the shader set's writer makes: loose blob files
// ("BLOB", the kind, the header part's size, 0, the data part's size, then the two parts).
TEST_F(SceneRun, TheCommittedShaderSetIsTheOneItsWriterMakes) {
    const EngineRun written = run_program(kMakeShaderSet, {dir_ + "/written"});
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    const struct {
        const char* path;
        const char* kind;
    } files[] = {{"shaders/engine.lb", "SLIB"}, {"shaders/engine.vfl.lb", "VFMT"}};
    for (const auto& f : files) {
        const std::string committed = read_file(std::string(kEngineDataDir) + "/" + f.path);
        EXPECT_EQ(committed, read_file(dir_ + "/written/" + f.path)) << f.path << ": run make_shader_set data";
        ASSERT_GE(committed.size(), 20u) << f.path;
        EXPECT_EQ(committed.substr(0, 8), std::string("BLOB") + f.kind);
        uint32_t header = 0, zero = 1, data = 0;
        std::memcpy(&header, &committed[8], 4);
        std::memcpy(&zero, &committed[12], 4);
        std::memcpy(&data, &committed[16], 4);
        EXPECT_EQ(zero, 0u);
        EXPECT_EQ(20u + header + data, committed.size()) << f.path;
    }
}

// A library file of the profile's data folder stands in for the engine's own; one that cannot be
// used is reported with its path, and the engine runs its frames without it (the model is placed
// and culled but not drawn).
TEST_F(SceneRun, ALibraryThatCannotBeUsedIsReportedAndLeftOut) {
    const std::string library = read_file(std::string(kEngineDataDir) + "/shaders/engine.lb");
    const std::string formats = read_file(std::string(kEngineDataDir) + "/shaders/engine.vfl.lb");
    ASSERT_GT(library.size(), 100u);
    std::string scrambled = library;
    for (size_t i = 24; i < 60; ++i) scrambled[i] = '\x7f';  // the header's offsets point far away
    const struct {
        const char* file;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"shaders/engine.lb", library.substr(0, 40), "is not a shader library file (damaged or of another kind)"},
        {"shaders/engine.lb", formats, "is not a shader library file (damaged or of another kind)"},
        {"shaders/engine.lb", scrambled, "holds a shader library that does not hold together"},
        {"shaders/engine.vfl.lb", "BLOB", "is not a vertex-format library file (damaged or of another kind)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        write_data("models/triangle.mdl", triangle_model());
        write_data(c.file, c.bytes);
        const EngineRun r = run_script(kPlaceTriangle, "3");
        std::system(("rm -f '" + data_file(c.file) + "'").c_str());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, std::string("shader library: '") + data_file(c.file) + "' or '");
        EXPECT_HAS(r.err, std::string("/data/") + c.file + "' " + c.problem + "; the engine runs without it");
        EXPECT_HAS(r.out, "3 headless frames");
        EXPECT_HAS(r.out, "in view: 0 in the last, 2 in all");
        if (std::string(c.file) == "shaders/engine.lb") {
            EXPECT_HAS(r.out, "0 draws in the last, 0 in all");
        }
        EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased);
    }
}

}  // namespace

namespace {

// A model whose mesh is skinned on the processor: each frame its visibility job skins the three
// vertices into this frame's segment of the scene's vertex window (the two segments take turns)
// and its draw reads them there, with the skinned model shaders, relative to the root's position.
TEST_F(SceneRun, ASkinnedModelIsSkinnedIntoTheWindowAndDrawnFromIt) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(
        "local m = ModelObject(engine.scene, nil)\n"
        "m.model_name = 'models/skinned.mdl'\n"
        "m:set_visible(true)\n"
        "local parent = Matrix4()\n"
        "function on_frame(frame, dt) m:update(dt, parent) end\n"
        "function on_stop() m:release() m = nil collectgarbage() end\n",
        "3", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 3u) << r.out;
    for (const std::string& calls : frames) {
        const std::vector<std::string> draws = draws_of(calls);
        ASSERT_EQ(draws.size(), 1u) << calls;
        EXPECT_EQ(draws[0], "DrawIndexed 0 3 vs vs skinned model ps ps model v0 0 1 0") << calls;
        EXPECT_HAS(calls, "IaSetVertexBuffers 0 2");  // this frame's and the last frame's vertices
    }
    EXPECT_HAS(r.out, "1 draws in the last, 3 in all; 0 models left out; 9 vertices skinned");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
}

}  // namespace
