// A model marker in the running engine drives the models the engine hands out: bound to the setup
// scene's main render object it places the object where its parameters say, shows and hides it,
// and writes its constants only while the object is shown; anything else is refused naming both
// classes a marker binds to.
#include "tests/app/scene_files.h"

namespace {

class ModelMarkerRun : public SceneRun {};

const char* const kMarkTheMainObject = R"(
local setup = {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}
local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand',
                              setup, 3, false)
local scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)
scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())
local marker, handle = MarkerObject(), MarkerHandle()
handle.marker = marker
local context = engine.render_device.context
function on_frame(frame)
  scene:update(engine.scene, nil)
  if frame < 2 then return end
  local object = scene:main_object()
  print('bind ' .. tostring(marker:bind(object)))
  local p = marker:params()
  p.position, p.height, p.visible = Float2ValueA(3, 4), 0.5, true
  marker:set_params(p)
  handle:update(nil, nil, nil, nil, 0, nil, true, 0)
  local m = object:matrix()
  print(string.format('placed at %.2f %.2f %.2f', m:get(3, 0), m:get(3, 1), m:get(3, 2)))
  print('shown, written ' .. tostring(handle:apply(context, nil)) .. ', again ' .. tostring(handle:apply(context, nil)))
  p.colour = Float4ValueA(0, 1, 0, 1)
  marker:set_params(p)
  handle:update(nil, nil, nil, nil, 0, nil, false, 0)
  print('hidden, written ' .. tostring(handle:apply(context, nil)))
  handle:update(nil, nil, nil, nil, 0, nil, true, 0)
  print('shown again, written ' .. tostring(handle:apply(context, nil)))
  print(select(2, pcall(marker.bind, marker, scene)))
  scene:release()
  engine.stop()
end
)";

TEST_F(ModelMarkerRun, AMarkerDrivesTheSetupScenesRenderObject) {
    write_data("setup/main_body", triangle_model());
    const EngineRun r = run_script(kMarkTheMainObject, "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bind 0\n");
    EXPECT_HAS(r.out, "placed at 3.00 0.50 4.00\n");
    EXPECT_HAS(r.out, "shown, written true, again false\n");
    EXPECT_HAS(r.out, "hidden, written false\n");
    EXPECT_HAS(r.out, "shown again, written true\n");
    EXPECT_HAS(r.out, "bad argument #1 to 'bind' (SkeletonModel or SceneRenderObject expected, got SetupScene)");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

}  // namespace
