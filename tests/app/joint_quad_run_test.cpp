// The joint-quad system's calls over a model's materials in the running engine: they take the
// render objects the setup scene hands out, as they take a material set, and refuse anything else
// with an error that names both.
#include "tests/app/scene_files.h"

namespace {

// Adds nothing to SceneRun; it only gives these tests a suite name of their own.
class JointQuadRun : public SceneRun {};

// The scene and the quad system are made while the script loads, then updated each frame; the
// calls wait for frame 2, so both have been updated by then. try passes quads as self and runs
// each call under pcall, so a refusal becomes a printed line and the calls after it still run.
const char* const kAttachToTheMainObject = R"(
local setup = {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}
local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand',
                              setup, 3, false)
local scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)
scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())
local quads = JointQuadSystem()
quads:init(engine.resources, nil)
local function try(label, f, ...)
  local ok, why = pcall(f, quads, ...)
  print(label .. ': ' .. (ok and 'done' or tostring(why)))
end
function on_frame(frame)
  scene:update(engine.scene, nil)
  quads:update(1 / 60)
  if frame < 2 then return end
  local object = scene:main_object()
  print('object ' .. tostring(object):match('^%w+') .. ', materials ' .. #object:materials())
  try('attach', quads.attach_materials, 'quad', object, JointQuadMode.Plain, 1)
  try('attach sized', quads.attach_materials_sized, 'quad', object, JointQuadMode.Panel, 64, 32)
  try('detach', quads.detach_materials, object)
  try('attach a text', quads.attach_materials, 'quad', 'main', JointQuadMode.Plain, 1)
  try('detach a scene', quads.detach_materials, scene)
  scene:release()
  engine.stop()
end
)";

TEST_F(JointQuadRun, TheMaterialCallsTakeTheSetupScenesRenderObjects) {
    // Written before the run starts, since the script loads its scene at once.
    write_data("setup/main_body", triangle_model());
    const EngineRun r = run_script(kAttachToTheMainObject, "10");
    // A refused call does not change the status, because try catches it; only the printed lines
    // tell the outcomes apart.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "object SceneRenderObject, materials 1\n");
    EXPECT_HAS(r.out, "attach: done\n");
    EXPECT_HAS(r.out, "attach sized: done\n");
    EXPECT_HAS(r.out, "detach: done\n");
    // The numbering leaves out self: 'quad' is argument 1 and the text 'main' is argument 2.
    EXPECT_HAS(r.out, "attach a text: bad argument #2 to 'attach_materials' (ModelMaterialSet or SceneRenderObject expected, got string)");
    // The scene itself is refused, although the object it handed out was accepted just before.
    EXPECT_HAS(r.out, "detach a scene: bad argument #1 to 'detach_materials' (ModelMaterialSet or SceneRenderObject expected, got SetupScene)");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

}  // namespace
