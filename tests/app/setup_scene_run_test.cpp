// The setup scene in the running engine: a script makes a SetupScene on the engine's scene with a
// model set's cell grid, loads a graph, and updates it each frame; its render objects are the
// data's model files made by name and drawn in the scene frame, and once they have loaded the
// scene builds, then bakes its geometry into the grid.
#include "tests/app/scene_files.h"

namespace {

// The script keeps neither the model set nor the graph: the scene keeps the grid (and through it
// the set) and the graph it was given.
const std::string kSetupScene = std::string(kHoldingPrelude) +
    "local setup = { kinds = { base = { { name = 'alpha', model = 'base', width = 4, height = 4,\n"
    "                                     variants = { red = { 'red', 'red', 'skin' } } } } } }\n"
    "local scene\n"
    "do\n"
    "  local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil,\n"
    "                                'stand', setup, 3, false)\n"
    "  held.set = set\n"
    "  scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)\n"
    "  local graph = SetupGraph()\n"
    "  held.graph = graph\n"
    "  scene:load(engine.scene, engine.services, engine.scene_model, graph)\n"
    "end\n"
    "sweep()\n"
    "print('kept: set ' .. alive('set') .. ', graph ' .. alive('graph'))\n"
    "function on_frame(frame)\n"
    "  scene:update(engine.scene, nil)\n"
    "  print('frame ' .. frame .. ': main ' .. tostring(scene:main_object() ~= nil) .. ', placed ' ..\n"
    "        tostring(scene.activated) .. ', grid rebuilds ' .. held.set.cell_grid_rebuilds)\n"
    "end\n"
    "function on_stop() scene:release() scene = nil sweep() print('after release: set ' .. alive('set')) end\n";

TEST_F(SceneRun, ASetupSceneMadeByAScriptPlacesItsObjectsDrawsThemAndBakesIntoTheGrid) {
    write_data("setup/main_body", triangle_model());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kSetupScene, "3", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "kept: set true, graph true");
    EXPECT_HAS(r.out, "after release: set false");
    // Frame 1 builds (positions, colours, layer graphics), frame 2 bakes once.
    EXPECT_HAS(r.out, "frame 1: main true, placed true, grid rebuilds 0");
    EXPECT_HAS(r.out, "frame 2: main true, placed true, grid rebuilds 1");
    EXPECT_HAS(r.out, "frame 3: main true, placed true, grid rebuilds 1");
    ASSERT_EQ(frames.size(), 3u);
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_HAS(frames[f], "DrawIndexed 0 3 vs vs model ps ps model v0 0 0 0") << "frame " << f + 1;
    EXPECT_HAS(r.out, "3-D scene        stopping             0 models, 0 render objects");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased);
}

// Without its model file the main object is not made: reported with the file's path, it is left
// out (nothing is drawn) and the scene builds and bakes without it.
TEST_F(SceneRun, ASetupSceneWhoseModelIsMissingReportsItAndGoesOnWithoutIt) {
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kSetupScene, "2", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "frame 1: main false, placed true, grid rebuilds 0");
    EXPECT_HAS(r.out, "frame 2: main false, placed true, grid rebuilds 1");
    EXPECT_HAS(r.err, "3-D scene: '" + data_file("setup/main_body") + "' or '");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_LACKS(frames[1], "DrawIndexed");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// A placed item's render object reports its model's material map, and the build colours it: each
// of the item's four colours (bytes over 255, alpha 1) reaches the material's four item colour
// parameters. The main object's own material, drawn with the same technique, stays uncoloured; a
// material or render object a script keeps reads as destroyed once the scene has released its
// objects.
const std::string kColouredItem = std::string(kHoldingPrelude) +
    "local setup = { kinds = { base = { { name = 'alpha', model = 'base', width = 4, height = 4,\n"
    "                                     variants = { red = { 'red', 'red', 'skin' } } } } } }\n"
    "local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil,\n"
    "                              'stand', setup, 3, false)\n"
    "local scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)\n"
    "local graph = SetupGraph()\n"
    "local item = SetupItem()\n"
    "item:set_triple(1, Byte3(255, 0, 0)) item:set_triple(2, Byte3(0, 51, 0))\n"
    "item:set_triple(3, Byte3(0, 0, 102)) item:set_triple(4, Byte3(255, 255, 255))\n"
    "graph:add_item(item)\n"
    "scene:load(engine.scene, engine.services, engine.scene_model, graph)\n"
    "local function colour(m, name) return string.format('%.2f %.2f %.2f %.2f', m:get_float4(name)) end\n"
    "local function show(what, object)\n"
    "  local m = object:materials()\n"
    "  print(string.format('%s: %d materials, %s %s, a %s, b %s, c %s, d %s', what, #m, m[1].name, m[1].technique,\n"
    "        colour(m[1], 'colour_a'), colour(m[1], 'colour_b'), colour(m[1], 'colour_c'), colour(m[1], 'colour_d')))\n"
    "end\n"
    "function on_frame(frame)\n"
    "  scene:update(engine.scene, nil)\n"
    "  if frame < 2 then return end\n"
    "  show('item', scene:item_objects()[1])\n"
    "  show('main', scene:main_object())\n"
    "  local kept, object = scene:main_object():materials()[1], scene:item_objects()[1]\n"
    "  print('unknown', kept:get_float4('no_such_colour'), kept == scene:main_object():materials()[1])\n"
    "  scene:release()\n"
    "  print('released', pcall(kept.get_float4, kept, 'colour_a'))\n"
    "  print('object', pcall(object.loaded, object))\n"
    "  engine.stop()\n"
    "end\n";

TEST_F(SceneRun, ASetupScenesItemColoursReachItsPlacedModelsMaterial) {
    write_data("setup/main_body", triangle_model());
    write_data("setup/group", triangle_model());
    const EngineRun r = run_script(kColouredItem, "3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "item: 1 materials, setup/group mesh 0 model, a 1.00 0.00 0.00 1.00, b 0.00 0.20 0.00 1.00, c 0.00 0.00 0.40 1.00, "
                      "d 1.00 1.00 1.00 1.00");
    EXPECT_HAS(r.out, "main: 1 materials, setup/main_body mesh 0 model, a 0.00 0.00 0.00 0.00, b 0.00 0.00 0.00 0.00, "
                      "c 0.00 0.00 0.00 0.00, d 0.00 0.00 0.00 0.00");
    EXPECT_HAS(r.out, "unknown\tnil\ttrue");
    EXPECT_HAS(r.out, "released\tfalse\t");
    EXPECT_HAS(r.out, "MaterialInstance has been destroyed");
    EXPECT_HAS(r.out, "SceneRenderObject has been destroyed");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// Ten set-up scenes loaded one after another (each released before the next), and effects asked
// for by three hosts, one after another: each missing or damaged file is reported once, whichever
// load or request meets it again (a damaged main body and texture, the scene's missing model and
// texture, a missing and a damaged effect).
TEST_F(SceneRun, EachMissingOrDamagedResourceFileIsReportedOnceOverRepeatedLoads) {
    write_data("setup/main_body", "not a model file");
    write_data("textures/interactive/matching/set__res.dds", "DDS not a texture");
    write_data("resources/broken.effect", "not an effect");
    const EngineRun r = run_script(R"(
local setup = {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}
local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand',
                              setup, 3, false)
local scene, host, loads, hosts = nil, nil, 0, 0
function on_frame(frame)
  if scene then
    scene:update(engine.scene, nil)
    scene:release()
    scene = nil
  elseif loads < 10 then
    scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)
    scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())
    loads = loads + 1
  end
  if host then
    host:update(1 / 60)
    if not host:loading('absent') and not host:loading('broken') then host:shutdown() host = nil end
  elseif hosts < 3 then
    host = EffectHost()
    host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources,
                engine.resources, nil, 0, 0, 0)
    host:request_effect('absent')
    host:request_effect('broken')
    hosts = hosts + 1
  end
  if loads == 10 and not scene and hosts == 3 and not host then
    print('done', loads, hosts)
    engine.stop()
  end
end
)",
                                   "60");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "done\t10\t3\n");
    const auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = r.err.find(part); at != std::string::npos; at = r.err.find(part, at + 1)) ++n;
        return n;
    };
    const std::pair<std::string, std::string> files[] = {
        {"setup/main_body", "is not a model file"},
        {"textures/interactive/matching/set__obj", "cannot be read"},
        {"textures/interactive/matching/set__res.dds", "is not a texture file"},
        {"resources/absent.effect", "cannot be read"},
        {"resources/broken.effect", "is not an effect file"},
    };
    for (const auto& [file, problem] : files) {
        EXPECT_EQ(count(data_file(file) + "'"), 1u) << file << ":\n" << r.err;
        EXPECT_HAS(r.err, data_file(file) + "' or '");
        const size_t at = r.err.find(data_file(file) + "'");
        if (at != std::string::npos) {
            EXPECT_HAS(r.err.substr(at, r.err.find('\n', at) - at), problem);
        }
    }
}

}  // namespace
