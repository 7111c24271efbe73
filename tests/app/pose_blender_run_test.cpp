// Blenders held by pose-job slots in the running engine: a script ties a placed model's pose to
// itself through a PoseCopyJobs slot and gives the slot a blender; every way the slot frees that
// blender (clear, removing the anchor or the driven pose, a later blender, the table finalised by
// hand) leaves each script value of the blender, the one it was made as and the one get_blender
// handed out, reading as destroyed, never pointing at the freed blender.
#include "tests/app/scene_files.h"

namespace {

struct Case {
    const char* what;
    // The body of a function of (jobs, slot, pose, use); `blender()` makes a heap blender; its
    // first result is printed.
    const char* code;
    const char* expected;  // a part of the error message; null: the call returns normally
    const char* result = nullptr;
};

// `use(v)` hands v to a slot of a table of its own, which reads the blender.
const Case kCases[] = {
    {"value after clear", "local b = blender() slot:set_blender(b) slot:clear() use(b)", "has been destroyed"},
    {"value after remove_anchor", "local b = blender() slot:set_blender(b) jobs:remove_anchor(pose) use(b)",
     "has been destroyed"},
    {"value after remove", "local b = blender() slot:set_blender(b) jobs:remove(pose) use(b)", "has been destroyed"},
    {"value after the driven pose's slot is replaced",
     "local b = blender() slot:set_blender(b) jobs:add(pose, pose, 0, QuatTransform(), true, true) use(b)",
     "has been destroyed"},
    {"value after a later blender", "local b = blender() slot:set_blender(b) slot:set_blender(blender()) use(b)",
     "has been destroyed"},
    {"value after the slot's blender is taken away", "local b = blender() slot:set_blender(b) slot:set_blender(nil) use(b)",
     "has been destroyed"},
    {"get_blender value after a later blender",
     "local b = blender() slot:set_blender(b) local g = slot:get_blender() b = nil sweep() slot:set_blender(blender()) "
     "use(g)",
     "has been destroyed"},
    {"get_blender value after clear, its first value collected",
     "slot:set_blender(blender()) sweep() local g = slot:get_blender() slot:clear() use(g)", "has been destroyed"},
    {"get_blender value after the table's finaliser",
     "slot:set_blender(blender()) local g = slot:get_blender() PoseCopyJobs.__gc(jobs) use(g)", "has been destroyed"},
    // While the slot holds it, the blender has one script value, and it stays usable.
    {"get_blender hands out the value the slot took", "local b = blender() slot:set_blender(b) return rawequal(slot:get_blender(), b)",
     nullptr, "true"},
    {"get_blender value while the slot holds it",
     "slot:set_blender(blender()) sweep() local g = slot:get_blender() sweep() slot:set_blender(g) "
     "return rawequal(slot:get_blender(), g) and slot.in_use",
     nullptr, "true"},
    {"a held blender stays its slot's", "local b = blender() slot:set_blender(b) use(b)", "a blender made with create expected"},
    {"the value keeps its table",
     "local j = PoseCopyJobs(2) local s = j:add(pose, pose, 0, QuatTransform(), true, true) s:set_blender(blender()) "
     "local g = s:get_blender() local w = setmetatable({j}, {__mode = 'v'}) j, s = nil, nil sweep() return w[1] ~= nil",
     nullptr, "true"},
};

class PoseBlenderRun : public SceneRun {};

TEST_F(PoseBlenderRun, SlotFreedBlendersReadAsDestroyedThroughEveryScriptValue) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    std::string script =
        "local function sweep() for _ = 1, 4 do collectgarbage() end end\n"
        "local function blender() return PoseJobRotationBlend.create(QuatTransform(), 1.5, 0) end\n"
        "local props = ScenePropList()\n"
        "props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host,\n"
        "           engine.scene_model, engine.assets, '')\n"
        "props:start(Int64Value(1000), {}, engine.scene_model)\n"
        "local cases = {\n";
    for (const Case& c : kCases)
        script += "  function(jobs, slot, pose, use) " + std::string(c.code) + " end,\n";
    script +=
        "}\n"
        "local done = false\n"
        "function on_frame(frame, dt)\n"
        "  if done then return end\n"
        "  local pose\n"
        "  engine.scene_model:for_each_joint(function(name, p) pose = p end)\n"
        "  if not pose then return end\n"
        "  done = true\n"
        "  for i, f in ipairs(cases) do\n"
        "    local jobs = PoseCopyJobs(4)\n"
        "    local slot = jobs:add(pose, pose, 0, QuatTransform(), true, true)\n"
        "    local function use(v) PoseCopyJobs(1):add(pose, pose, 0, QuatTransform(), true, true):set_blender(v) end\n"
        "    local ok, v = pcall(f, jobs, slot, pose, use)\n"
        "    print(('case %d: %s %s'):format(i, ok and 'returned' or 'error', tostring(v)))\n"
        "    jobs, slot = nil, nil\n"
        "    sweep()\n"
        "  end\n"
        "  print('cases done')\n"
        "end\n"
        "function on_stop() props:release(engine.scene_model, engine.assets) props = nil collectgarbage() end\n";
    const EngineRun r = run_script(script, "5");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("cases done"), std::string::npos) << r.out << r.err;
    EXPECT_SHUTDOWN(r, kCleanShutdown);
    int i = 0;
    for (const Case& c : kCases) {
        ++i;
        const std::string tag = "case " + std::to_string(i) + ": ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << r.out;
        const std::string line = r.out.substr(at + tag.size(), r.out.find('\n', at) - at - tag.size());
        if (c.expected) {
            EXPECT_EQ(line.rfind("error ", 0), 0u) << c.what << ": " << line;
            EXPECT_NE(line.find(c.expected), std::string::npos) << c.what << ": " << line;
        } else {
            EXPECT_EQ(line, "returned " + std::string(c.result)) << c.what;
        }
    }
}

}  // namespace
