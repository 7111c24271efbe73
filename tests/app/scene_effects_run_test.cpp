// Effects in the running engine: an effect file the test writes is requested by name through the
// scene's resource registry, played in a slot and drawn over several frames by the script's frame
// handler on the engine's device, command list and camera; an effect that cannot be found or read
// is reported with its name and path and its plays are left out.
#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

namespace {

using namespace effect_test;

// An effect of one unit sprite facing the camera that lives 100 frames and drifts 0.1 along x a
// frame from where its play starts; with a texture path, the sprite is drawn with that colour texture.
std::string drifting_spark(const std::u16string& texture = u"") {
    NodeDesc sprite = plain_node(kEffectNodeSprite, 100);
    sprite.translation_kind = 1;
    sprite.translation_motion = {{{0, 0, 0}, {0, 0, 0}}, {{0.1f, 0, 0}, {0.1f, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
    sprite.depth_test = 0;
    if (!texture.empty()) sprite.texture_index = 0;
    FileDesc f = plain_file({sprite});
    if (!texture.empty()) f.lists[0] = {texture};
    const std::vector<uint8_t> bytes = write_effect_file(f);
    return std::string(bytes.begin(), bytes.end());
}

constexpr const char* kPlaySpark =
    "local host = EffectHost()\n"
    "host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources,\n"
    "            nil, 0, 0, 0)\n"
    "host:request_effect('spark')\n"
    "local slot = host:acquire_slot('spark')\n"
    "slot:set_position(Float4ValueA(0, 1, 0, 0))\n"
    "slot:play()\n"
    "function on_frame(frame, dt)\n"
    "  host:update(1 / 60)\n"
    "  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)\n"
    "  print('frame ' .. frame .. ': playing ' .. tostring(slot:playing()) .. ', failed ' .. tostring(host:failed('spark')))\n"
    "end\n"
    "function on_stop() slot:release() host:shutdown() host = nil slot = nil collectgarbage() end\n";

// The effect draws of a frame's capture: the first vertex each reads.
std::vector<std::string> effect_draws(const std::string& calls) {
    std::vector<std::string> out;
    std::stringstream in(calls);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" vs vs effect ps ps effect v0 ");
        if (line.rfind("DrawIndexed 0 6", 0) == 0 && at != std::string::npos) out.push_back(line.substr(at + 30));
    }
    return out;
}

// The play starts in the first frame's update; from the third frame on the sprite has moved 0.1
// along x a frame, so each frame's one draw of one quad (six indices) reads its first corner
// further on. The host's effect was read through the data files and the play was drawn into the
// back buffer of each frame, after its clear.
TEST_F(SceneRun, AnEffectFileIsPlayedAndDrawnOverSeveralFrames) {
    write_data("resources/spark.effect", drifting_spark());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kPlaySpark, "5", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 5u) << r.out;
    std::vector<float> x;
    for (size_t f = 0; f < frames.size(); ++f) {
        const std::vector<std::string> draws = effect_draws(frames[f]);
        ASSERT_EQ(draws.size(), 1u) << "frame " << f + 1 << "\n" << frames[f];
        float v[3] = {};
        ASSERT_EQ(std::sscanf(draws[0].c_str(), "%f %f %f", &v[0], &v[1], &v[2]), 3) << draws[0];
        EXPECT_NEAR(v[1], 0.5f, 1e-4f) << "frame " << f + 1;  // the unit quad's lower corner below (0, 1, 0)
        x.push_back(v[0]);
        EXPECT_LT(frames[f].find("ClearRenderTargetView"), frames[f].find("vs effect")) << frames[f];
        EXPECT_HAS(r.out, "frame " + std::to_string(f + 1) + ": playing true, failed false");
    }
    for (size_t f = 2; f < x.size(); ++f) EXPECT_NEAR(x[f] - x[f - 1], 0.1f, 1e-4f) << "frame " << f + 1;
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

// A slot played from start frame 30 once its effect has loaded (frame 1) shows at its first draw
// (frame 2) the sprite after 30 one-frame steps and that frame's update: aged 29 (its first step
// does not age it), 2.9 along x, and 0.1 further each frame after, as a play started 29 frames
// earlier would be drawn.
TEST_F(SceneRun, AnEffectPlayedFromAStartFrameIsDrawnThatManyFramesOn) {
    write_data("resources/spark.effect", drifting_spark());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(
        "local host = EffectHost()\n"
        "host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources,\n"
        "            engine.resources, nil, 0, 0, 0)\n"
        "host:request_effect('spark')\n"
        "local slot\n"
        "function on_frame(frame, dt)\n"
        "  host:update(1 / 60)\n"
        "  if not slot and host:effect('spark') then\n"
        "    slot = host:acquire_slot('spark')\n"
        "    slot:set_position(Float4ValueA(0, 1, 0, 0))\n"
        "    slot:play_from(30)\n"
        "  end\n"
        "  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)\n"
        "end\n"
        "function on_stop() slot:release() host:shutdown() host = nil slot = nil collectgarbage() end\n",
        "6", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 6u) << r.out;
    EXPECT_TRUE(effect_draws(frames[0]).empty()) << frames[0];
    for (size_t f = 1; f < frames.size(); ++f) {
        const std::vector<std::string> draws = effect_draws(frames[f]);
        ASSERT_EQ(draws.size(), 1u) << "frame " << f + 1 << "\n" << frames[f];
        float v[3] = {};
        ASSERT_EQ(std::sscanf(draws[0].c_str(), "%f %f %f", &v[0], &v[1], &v[2]), 3) << draws[0];
        // The quad's first corner, half a unit beside and below the sprite (0.5, 0.5 at the start).
        EXPECT_NEAR(v[0], 0.1f * static_cast<float>(28 + f) + 0.5f, 1e-4f) << "frame " << f + 1;
        EXPECT_NEAR(v[1], 0.5f, 1e-4f) << "frame " << f + 1;
    }
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

// The effect's colour texture is the engine's named texture of its path (the folder "Texture" read
// as "textures", the extension cut, lower-cased), the DDS file of that name in the data: each
// frame's effect draw reads it in its pixel stage. A texture file that cannot be used is reported
// with its path and the sprite is drawn without it.
TEST_F(SceneRun, AnEffectDrawsWithItsNamedTextureFromTheData) {
    const struct {
        const char* label;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"texture", rgba_texture_4x4(), nullptr},
        {"missing", "", "resources/textures/spark.dds' cannot be read"},
        {"damaged", rgba_texture_4x4().substr(0, 100), "resources/textures/spark.dds' is not a texture file the device takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write_data("resources/spark.effect", drifting_spark(u"Texture/Spark.png"));
        std::system(("rm -f '" + data_file("resources/textures/spark.dds") + "'").c_str());
        if (!c.bytes.empty()) write_data("resources/textures/spark.dds", c.bytes);
        std::vector<std::string> frames;
        const EngineRun r = run_captured(kPlaySpark, "2", &frames);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(frames.size(), 2u) << r.out;
        for (const std::string& calls : frames) {
            ASSERT_EQ(effect_draws(calls).size(), 1u) << calls;
            const size_t draw = calls.find(" vs vs effect ps ps effect");
            const size_t bound = calls.rfind("PsSetShaderResources 0 1\n", draw);
            if (c.problem) EXPECT_EQ(bound, std::string::npos) << calls;
            else EXPECT_NE(bound, std::string::npos) << calls;
        }
        if (c.problem) EXPECT_HAS(r.err, c.problem);
        else EXPECT_EQ(r.err, "");
        EXPECT_SHUTDOWN(r, kDevicesReleased);
    }
}

// A loaded effect reaches the script as an EffectData once its file has arrived (nil before); the
// host plays it at a position, and the value keeps the effect after the host drops its name.
TEST_F(SceneRun, ALoadedEffectIsPlayedThroughItsEffectData) {
    write_data("resources/spark.effect", drifting_spark());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(
        "local host = EffectHost()\n"
        "host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources,\n"
        "            engine.resources, nil, 0, 0, 0)\n"
        "host:request_effect('spark')\n"
        "print('before load', host:effect('spark'), host:effect('other'))\n"
        "local effect, handle\n"
        "function on_frame(frame, dt)\n"
        "  host:update(1 / 60)\n"
        "  if not effect then\n"
        "    effect = host:effect('spark')\n"
        "    if effect then\n"
        "      handle = host:play_effect(effect, Float4ValueA(0, 1, 0, 0))\n"
        "      print('played', getmetatable(effect) == EffectData, effect.name, handle >= 0)\n"
        "    end\n"
        "  end\n"
        "  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)\n"
        "end\n"
        "function on_stop()\n"
        "  host:remove_all()\n"
        "  host:release_effect('spark')\n"
        "  print('kept', effect.name, host:effect('spark'))\n"
        "  host:shutdown() host = nil effect = nil collectgarbage() collectgarbage()\n"
        "end\n",
        "4", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "before load\tnil\tnil");
    EXPECT_HAS(r.out, "played\ttrue\tspark\ttrue");
    EXPECT_HAS(r.out, "kept\tspark\tnil");
    ASSERT_EQ(frames.size(), 4u);
    // The play started in a frame's script step and is drawn from the next scene frame on.
    EXPECT_EQ(effect_draws(frames[3]).size(), 1u) << frames[3];
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

// A missing effect file and one that is not an effect are reported with the effect file's path;
// the host reports the name as failed, the slot never plays and nothing is drawn.
TEST_F(SceneRun, EffectsThatCannotBeLoadedAreReportedAsFailed) {
    const struct {
        const char* label;
        std::string bytes;
        const char* report;
    } cases[] = {{"missing", "", "resources: '"},
                 {"not an effect", "EFK?not an effect file at all", "effect host: '"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::system(("rm -f '" + data_file("resources/spark.effect") + "'").c_str());
        if (!c.bytes.empty()) write_data("resources/spark.effect", c.bytes);
        std::vector<std::string> frames;
        const EngineRun r = run_captured(kPlaySpark, "2", &frames);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, c.report + data_file("resources/spark.effect") + "' or '");
        EXPECT_HAS(r.out, "frame 2: playing false, failed true");
        ASSERT_EQ(frames.size(), 2u);
        for (const std::string& calls : frames) EXPECT_TRUE(effect_draws(calls).empty()) << calls;
        EXPECT_SHUTDOWN(r, kDevicesReleased);
    }
}

// An effect of one still unit sprite whose culling shape is a sphere of radius 1 round its origin.
std::string culled_spark() {
    NodeDesc sprite = plain_node(kEffectNodeSprite, 100);
    sprite.depth_test = 0;
    FileDesc f = plain_file({sprite});
    f.culling_shape = 1;
    f.culling[0] = 1.0f;
    f.culling[1] = f.culling[2] = f.culling[3] = 0.0f;
    const std::vector<uint8_t> bytes = write_effect_file(f);
    return std::string(bytes.begin(), bytes.end());
}

// Two plays of the effect: one in front of the scene's camera (at (0, 1.5, -6), looking along +z)
// and one behind it. `cull` says whether the script culls before it draws.
std::string play_two_sparks(bool cull) {
    return std::string(
               "local host = EffectHost()\n"
               "host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources,\n"
               "            engine.resources, nil, 0, 0, 0)\n"
               "print('before a world: ' .. tostring(host:calc_culling(engine.scene_camera)))\n"
               "host:create_culling(200, 200, 200, 4)\n"
               "host:request_effect('spark')\n"
               "local ahead, behind = host:acquire_slot('spark'), host:acquire_slot('spark')\n"
               "ahead:set_position(Float4ValueA(0, 1, 0, 0))\n"
               "behind:set_position(Float4ValueA(0, 1, -20, 0))\n"
               "ahead:play() behind:play()\n"
               "local cull = ") +
           (cull ? "true" : "false") +
           "\n"
           "function on_frame(frame, dt)\n"
           "  host:update(1 / 60)\n"
           "  if cull then print('frame ' .. frame .. ': visible ' .. tostring(host:calc_culling(engine.scene_camera))) end\n"
           "  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)\n"
           "end\n"
           "function on_stop() ahead:release() behind:release() host:shutdown() host = nil collectgarbage() end\n";
}

// Effects culled in the running engine: the script asks for a culling world and culls with the
// scene's camera after each update, and the play behind the camera is left out of the frame's
// draws; without culling both are drawn. Culling needs a world: before the first flip there is none.
TEST_F(SceneRun, EffectsBehindTheCameraAreCulledOutOfTheDraws) {
    write_data("resources/spark.effect", culled_spark());
    for (const bool cull : {false, true}) {
        SCOPED_TRACE(cull ? "culled" : "not culled");
        std::vector<std::string> frames;
        const EngineRun r = run_captured(play_two_sparks(cull), "3", &frames);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(frames.size(), 3u) << r.out;
        for (size_t f = 0; f < frames.size(); ++f) {
            const std::vector<std::string> draws = effect_draws(frames[f]);
            ASSERT_EQ(draws.size(), cull ? 1u : 2u) << "frame " << f + 1 << "\n" << frames[f];
            float v[3] = {};
            ASSERT_EQ(std::sscanf(draws[0].c_str(), "%f %f %f", &v[0], &v[1], &v[2]), 3) << draws[0];
            if (cull) {
                EXPECT_NEAR(v[2], 0.0f, 1e-4f) << "frame " << f + 1;  // the play ahead, at z = 0
                EXPECT_HAS(r.out, "frame " + std::to_string(f + 1) + ": visible 1");
            }
        }
        EXPECT_HAS(r.out, "before a world: nil");
        EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
    }
}

// Culling takes positive finite extents, one to six layers and the engine's camera.
TEST_F(SceneRun, CullingArgumentsAreChecked) {
    const EngineRun r = run_script(
        "local host = EffectHost()\n"
        "host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources,\n"
        "            nil, 0, 0, 0)\n"
        "local function try(f) local ok, e = pcall(f) print(e) end\n"
        "try(function() host:create_culling(-1, 10, 10, 2) end)\n"
        "try(function() host:create_culling(10, 0/0, 10, 2) end)\n"
        "try(function() host:create_culling(10, 10, 10, 7) end)\n"
        "try(function() host:create_culling(10, 10, 10, 0) end)\n"
        "try(function() host:calc_culling(engine.scene_view) end)\n"
        "host:shutdown()\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #1 to 'create_culling' (a positive finite extent expected)");
    EXPECT_HAS(r.out, "bad argument #2 to 'create_culling' (a positive finite extent expected)");
    EXPECT_HAS(r.out, "bad argument #4 to 'create_culling'");
    EXPECT_HAS(r.out, "bad argument #1 to 'calc_culling' (SceneCamera expected, got SceneView)");
}

// The host is made on and draws with the engine's objects; a value of another class is a script
// error naming the class expected.
TEST_F(SceneRun, TheEffectHostTakesTheEnginesObjectsByClass) {
    const EngineRun r = run_script(
        "local host = EffectHost()\n"
        "local function try(f) local ok, e = pcall(f) print(e) end\n"
        "try(function() host:create(engine.services, engine.scene, engine.data_file_system, nil, engine.resources,\n"
        "                            engine.resources, nil, 0, 0, 0) end)\n"
        "try(function() host:create(engine.services, engine.render_device, engine.data_files, nil, engine.resources,\n"
        "                            engine.resources, nil, 0, 0, 0) end)\n"
        "host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources,\n"
        "            nil, 0, 0, 0)\n"
        "try(function() host:draw(engine.command_list, engine.scene_view, 0, 0) end)\n"
        "try(function() host:draw(engine.render_device, engine.scene_camera, 0, 0) end)\n"
        "host:shutdown()\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #2 to 'create' (RenderDevice expected, got SceneContext)");
    EXPECT_HAS(r.out, "bad argument #3 to 'create' (FileSystem expected, got FileSystemService)");
    EXPECT_HAS(r.out, "bad argument #2 to 'draw' (SceneCamera expected, got SceneView)");
    EXPECT_HAS(r.out, "bad argument #1 to 'draw' (CommandList expected, got RenderDevice)");
}

}  // namespace
