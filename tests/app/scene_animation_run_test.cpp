// Animation in the running engine: a model file placed by a scene prop plays a clip of a clip bank
// file through its graph (the clip's graph job run on the job system's workers in every frame's
// animation step), is skinned on the processor and drawn; banks that cannot be used are reported.
#include "tests/app/scene_files.h"

namespace {

// The prop's node carries the skinned model; its player samples the bank's clip 0.1 s further
// each frame (the script advances the props by 100 ticks a frame after the animation step, so the
// pose of frame k is the clip at 0.1 (k - 1) s): the arm, and with it the triangle's first vertex
// at (0, 1, 0), moves 0.2 along x a frame.
constexpr const char* kPlayRaise =
    "local set = EntityPlacementSet()\n"
    "local props = ScenePropList()\n"
    "props:load(set, {{name = 'models/skinned.mdl', attach = {asset = 'raise'}}}, {}, nil, nil,\n"
    "           engine.scene_host, engine.scene_model, engine.assets, 'clips/arm.bank')\n"
    "local now = 1000\n"
    "props:start(Int64Value(now), {}, engine.scene_model)\n"
    "function on_frame(frame) now = now + 100 props:advance(Int64Value(now)) end\n"
    "function on_stop() props:release(engine.scene_model, engine.assets) props = nil collectgarbage() end\n";

TEST_F(SceneRun, AModelPlaysAClipThroughItsGraphIsSkinnedAndDrawn) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    write_data("clips/arm.bank", arm_clip_bank());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kPlayRaise, "5", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 5u) << r.out;
    const char* first_vertex[5] = {"v0 0 1 0", "v0 0.2 1 0", "v0 0.4 1 0", "v0 0.6 1 0", "v0 0.8 1 0"};
    for (size_t f = 0; f < frames.size(); ++f) {
        std::stringstream in(frames[f]);
        std::string line, draw;
        while (std::getline(in, line))
            if (line.rfind("DrawIndexed", 0) == 0) draw = line;
        EXPECT_EQ(draw, std::string("DrawIndexed 0 3 vs vs skinned model ps ps model ") + first_vertex[f]) << "frame " << f + 1;
    }
    EXPECT_HAS(r.out, "animation        running              1 clips playing, 0 clip graphs run");
    EXPECT_HAS(r.out, "animation        stopping             0 clips playing, 5 clip graphs run");  // released by on_stop
    EXPECT_HAS(r.out, "5 frames; in view: 1 in the last, 5 in all; 1 draws in the last, 5 in all; 0 models left out; 15 vertices skinned");
    // The graphs and the visibility jobs ran on the workers: two submissions a frame, none of it
    // on the frame's thread.
    const size_t stop = r.out.find("job system       stopping");
    ASSERT_NE(stop, std::string::npos) << r.out;
    EXPECT_EQ(number_after(r.out, "workers; ", stop), 10) << r.out;
    EXPECT_EQ(number_after(r.out, "on the workers, ", stop), 0) << r.out;
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
}

// A bank that is missing or does not hold together is reported with its path; the prop's model is
// still placed and drawn in its rest pose.
TEST_F(SceneRun, ClipBanksThatCannotBeUsedAreReportedAndPlayNothing) {
    std::string wrong_size = arm_clip_bank();
    wrong_size[8] = 1;  // the size word
    std::string bad_record = arm_clip_bank();
    bad_record.resize(bad_record.size() - 40);  // the clip's keys run past the end
    bad_record[8] = static_cast<char>(bad_record.size());
    const struct {
        const char* bytes_label;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"missing", "", "cannot be read"},
        {"wrong size", wrong_size, "is not a clip bank (damaged or of another kind); its clips do not play"},
        {"clip past the end", bad_record, "is not a clip bank (damaged or of another kind); its clips do not play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes_label);
        write_data("models/skinned.mdl", skinned_triangle_model());
        std::system(("rm -f '" + data_file("clips/arm.bank") + "'").c_str());
        if (!c.bytes.empty()) write_data("clips/arm.bank", c.bytes);
        std::vector<std::string> frames;
        const EngineRun r = run_captured(kPlayRaise, "2", &frames);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, "clips/arm.bank' " + std::string(c.problem));
        EXPECT_HAS(r.out, "0 clips playing, 0 clip graphs run");
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_HAS(frames[1], "DrawIndexed 0 3 vs vs skinned model ps ps model v0 0 1 0");
        EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased);
    }
}

// A prop naming a clip its bank lacks plays nothing and says so once, with the bank's file, however
// many props and prop lists name it and in whatever case (clip names fold case); the model is
// placed and drawn in its rest pose.
TEST_F(SceneRun, APropNamingAClipItsBankLacksIsReportedOnce) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    write_data("clips/arm.bank", arm_clip_bank());
    std::string script = kPlayRaise;
    const std::string one = "{name = 'models/skinned.mdl', attach = {asset = 'raise'}}";
    const std::string two = "{name = 'models/skinned.mdl', attach = {asset = 'nosuch'}}, "
                            "{name = 'models/skinned.mdl', attach = {asset = 'NoSuch'}}";
    script.replace(script.find(one), one.size(), two);
    script += "local other = ScenePropList()\n"
              "other:load(EntityPlacementSet(), {{name = 'models/skinned.mdl', attach = {asset = 'NOSUCH'}}}, {}, nil, nil,\n"
              "           engine.scene_host, engine.scene_model, engine.assets, 'clips/arm.bank')\n"
              "other:start(Int64Value(now), {}, engine.scene_model)\n"
              "local stop = on_stop\n"
              "function on_stop() other:release(engine.scene_model, engine.assets) other = nil stop() end\n";
    std::vector<std::string> frames;
    const EngineRun r = run_captured(script, "2", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = "clips/arm.bank' has no clip 'nosuch'; it does not play";
    EXPECT_HAS(r.err, report);
    size_t reports = 0;
    for (size_t at = r.err.find("has no clip"); at != std::string::npos; at = r.err.find("has no clip", at + 1)) ++reports;
    EXPECT_EQ(reports, 1u) << "reported more than once:\n" << r.err;
    EXPECT_HAS(r.out, "0 clips playing, 0 clip graphs run");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_HAS(frames[1], "DrawIndexed 0 3 vs vs skinned model ps ps model v0 0 1 0");
}

// What the animation control meets in running data reaches the engine's error report, each
// problem with its detail once per run, and the service says how many it reported.
TEST_F(SceneRun, AnimationProblemsAreReportedOncePerRun) {
    const EngineRun r = run_one_frame(R"(
local list = TrackingRecordList()
for _ = 1, 3 do print('built', list:build('xx', {})) end
print('built', list:build('xyz', {}))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "built\tfalse");
    const std::string two = "animation: tracking source blob is malformed (detail 0x00000002)";
    const size_t first = r.err.find(two);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(two, first + 1), std::string::npos) << r.err;
    EXPECT_HAS(r.err, "animation: tracking source blob is malformed (detail 0x00000003)");
    EXPECT_HAS(r.out, "animation reports");
    EXPECT_HAS(r.out, "2 problems reported");
}

}  // namespace
