// Engine objects that scripts of the running engine hand to engine functions as bound classes:
// each case runs the engine over a script and reads what the script printed.
#include "tests/app/engine_program.h"

namespace {

class BoundArgumentsRun : public EngineProgram {};

// Clip queues and timed segment lists take the animation context, the id-to-name table, the
// root-motion source, clips and owners as their classes: another engine object is refused with
// the error naming the class expected.
TEST_F(BoundArgumentsRun, ClipQueuesAndSegmentListsTakeTheirClasses) {
    const EngineRun r = run_one_frame(R"(
local q, l = ClipQueue(), TimedSegmentList()
q:attach(l, TimedSegmentMode.playbacks)
local device = engine.render_device
local function fails(f, ...) print('error', select(2, pcall(f, ...))) end
fails(q.play, q, 'walk', device, nil)
fails(q.play_definition, q, 'jump', device, nil)
fails(l.segment_clip_name, l, 0, device)
fails(l.sample, l, device, 1, 0)
fails(function() l.owner = device end)
fails(ClipPlayAction, device)
local owner = ScriptWorldAction(function() end)
l.owner = owner
print('owner', l.owner == owner, rawequal(l.owner, owner))
l.owner = nil
print('cleared', l.owner)
print('no clip', l:sample(nil, 1, 0), q:find('walk'))
)");
    EXPECT_HAS(r.out, "AnimationContext expected, got RenderDevice");
    EXPECT_HAS(r.out, "IdToNameTable expected, got RenderDevice");
    EXPECT_HAS(r.out, "RootMotionSource expected, got RenderDevice");
    EXPECT_HAS(r.out, "bound object expected");
    EXPECT_HAS(r.out, "QueuedClip expected, got RenderDevice");
    EXPECT_HAS(r.out, "owner\ttrue\ttrue");
    EXPECT_HAS(r.out, "cleared\tnil");
    EXPECT_HAS(r.out, "no clip\tnil\tnil");
}

}  // namespace

namespace {

// Arguments that take an object of a bound class (or of any bound class), each handed a value of
// another class, a number and a userdata of no bound class: every call is a script error that
// names the class expected and the argument's position (a method call counts from the argument
// after the object), and the run still ends cleanly. The `good` rows show the same call going
// through with the right value.
struct HostileRow {
    const char* what;
    const char* code;      // a function body; its first result is printed
    const char* expected;  // part of the error; null: the call returns normally
};

// Values the rows use: a readback of the back buffer, a profile panel, a host made on the
// engine's objects, and the arguments of a what-if run whose positions are a script-made table.
constexpr const char kHostilePrelude[] = R"(
local device, env = engine.render_device, engine.ui_environment
local readback = TextureReadback(device, device.back_buffer)
local panel = UiProfilePanel(env)
local host = EffectHost()
host:create(engine.services, device, engine.data_file_system, nil, engine.resources, engine.resources, nil, 0, 0, 0)
local positions = ComponentTable.create(4, 8, 4)
local c, out, field = Mask128(), Mask128(), FieldState()
local launch, speed = Float4ValueA(0, 0.5, 0, 0), Float4ValueA(6, 0, 0, 0)
local function reach(env_arg)
  return what_if.first_to_reach(c, Int64Value(0), 0, positions, launch, speed, env_arg, field, out)
end
local p, v = Float2ValueA(0, 10), Float2ValueA(0, 0)
)";

const HostileRow kHostileRows[] = {
    {"readback device, good", "return getmetatable(TextureReadback(device, 0)) == TextureReadback", nullptr},
    {"readback device, other class", "return TextureReadback(engine.scene, 0)",
     "bad argument #1 to '?' (RenderDevice expected, got SceneContext)"},
    {"readback device, number", "return TextureReadback(5, 0)", "(RenderDevice expected, got number)"},
    {"readback device, foreign userdata", "return TextureReadback(io.stdout, 0)", "(RenderDevice expected, got userdata)"},
    {"readback texture beyond 16 bits", "return TextureReadback(device, 65536)",
     "bad argument #2 to '?' (integer from 0 to 65535 expected, got 65536)"},
    {"read_pixels context, good", "local b, w, h = readback:read_pixels(device.context) return w > 0 and h > 0", nullptr},
    {"read_pixels context, other class", "return readback:read_pixels(device)",
     "bad argument #1 to 'read_pixels' (RenderContext expected, got RenderDevice)"},
    {"read_pixels context, number", "return readback:read_pixels(1)", "(RenderContext expected, got number)"},
    {"read_pixels context, foreign userdata", "return readback:read_pixels(io.stdout)", "(RenderContext expected, got userdata)"},
    {"team banner scene, good", "return getmetatable(UiTeamBanner(env, VectorScene())) == UiTeamBanner", nullptr},
    {"team banner scene, other class", "return UiTeamBanner(env, engine.scene)",
     "bad argument #2 to '?' (VectorScene expected, got SceneContext)"},
    {"team banner scene, number", "return UiTeamBanner(env, 3)", "(VectorScene expected, got number)"},
    {"team banner scene, foreign userdata", "return UiTeamBanner(env, io.stdout)", "(VectorScene expected, got userdata)"},
    {"host owner object, number",
     "EffectHost():create(engine.services, device, engine.data_file_system, 4, engine.resources, engine.resources, nil)",
     "bad argument #4 to 'create' (bound object expected, got number)"},
    {"host owner object, foreign userdata",
     "EffectHost():create(engine.services, device, engine.data_file_system, io.stdout, engine.resources, engine.resources, nil)",
     "bad argument #4 to 'create' (bound object expected, got userdata)"},
    {"host model source, number",
     "EffectHost():create(engine.services, device, engine.data_file_system, nil, engine.resources, engine.resources, 8)",
     "bad argument #7 to 'create' (bound object expected, got number)"},
    {"host model source, foreign userdata", "host.model_source = io.stdout", "(bound object expected, got userdata)"},
    {"host model source, good", "host.model_source = engine.scene return getmetatable(host.model_source) == SceneContext", nullptr},
    {"play_effect effect, other class", "return host:play_effect(host, Float4ValueA())",
     "bad argument #1 to 'play_effect' (EffectData expected, got EffectHost)"},
    {"play_effect effect, number", "return host:play_effect(1, Float4ValueA())", "(EffectData expected, got number)"},
    {"play_effect effect, foreign userdata", "return host:play_effect(io.stdout, Float4ValueA())",
     "(EffectData expected, got userdata)"},
    {"what-if environment, good", "return reach(engine.world) == nil", nullptr},
    {"what-if environment, number", "return reach(9)", "bad argument #7 to 'first_to_reach' (bound object expected, got number)"},
    {"what-if environment, foreign userdata", "return reach(io.stdout)", "(bound object expected, got userdata)"},
    {"reach time context, good", "return ReachTime.reach_time_b(engine.world, nil, p, v, v, 5, 0, 0)", nullptr},
    {"reach time context, number", "return ReachTime.reach_time_b(1, nil, p, v, v, 5, 0, 0)",
     "bad argument #1 to 'reach_time_b' (bound object expected, got number)"},
    {"reach time subject, foreign userdata", "return ReachTime.reach_time_a(nil, io.stdout, p, v, v, 5, 0, 0)",
     "bad argument #2 to 'reach_time_a' (bound object expected, got userdata)"},
    {"sample node context, good", "return tostring(SampleClipNode.create('bowl', engine.world, nil) ~= nil)", nullptr},
    {"sample node context, number", "return SampleClipNode.create('bowl', 2, nil)",
     "bad argument #2 to 'create' (bound object expected, got number)"},
    {"sample node context, foreign userdata", "return SampleClipNode.create('bowl', io.stdout, nil)",
     "(bound object expected, got userdata)"},
    {"profile attach, good", "panel:attach(engine.world, env) return true", nullptr},
    {"profile attach, number", "panel:attach(engine.world, 3)", "bad argument #2 to 'attach' (bound object expected, got number)"},
    {"profile attach, foreign userdata", "panel:attach(io.stdout, env)",
     "bad argument #1 to 'attach' (bound object expected, got userdata)"},
};

TEST_F(BoundArgumentsRun, FormerRawPointerArgumentsRefuseOtherValuesByName) {
    std::string script = kHostilePrelude;
    script += "local rows = {\n";
    for (const HostileRow& row : kHostileRows) script += "  function() " + std::string(row.code) + " end,\n";
    script += R"(}
for i, f in ipairs(rows) do
  local ok, v = pcall(f)
  print(('row %d: %s %s'):format(i, ok and 'returned' or 'error', tostring(v)))
end
readback:release()
host:shutdown()
)";
    const EngineRun r = run_one_frame(script);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
    int i = 0;
    for (const HostileRow& row : kHostileRows) {
        const std::string tag = "row " + std::to_string(++i) + ": ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos) << row.what << "\n" << r.out;
        const std::string line = r.out.substr(at + tag.size(), r.out.find('\n', at) - at - tag.size());
        if (row.expected) {
            EXPECT_EQ(line.rfind("error ", 0), 0u) << row.what << ": " << line;
            EXPECT_NE(line.find(row.expected), std::string::npos) << row.what << ": " << line;
        } else {
            EXPECT_EQ(line.rfind("returned ", 0), 0u) << row.what << ": " << line;
            EXPECT_EQ(line.find("returned false"), std::string::npos) << row.what << ": " << line;
            EXPECT_EQ(line.find("returned nil"), std::string::npos) << row.what << ": " << line;
        }
    }
}

// A pair class's `get`, `pairs` and the iterator `pairs` gives read their own element class: a
// pair of a sibling class (the same base, another element class) is refused naming the class
// expected. (FlagBytePair's elements are 8 bytes smaller: `get` read past the object.) The
// class's own pairs read as before, and the run goes on.
TEST_F(BoundArgumentsRun, APairClassReadsOnlyItsOwnPairs) {
    write_file(dir_ + "/pairs.lua", R"(
local own, sibling = Float2ValueAPair(1, 2), FlagBytePair()
local step = own:pairs()
local calls = {
  {'get', function() return Float2ValueAPair.get(sibling, 2) end},
  {'pairs', function() return Float2ValueAPair.pairs(sibling) end},
  {'step', function() return step(sibling, 1) end},
}
for _, call in ipairs(calls) do print(call[1] .. ': ' .. tostring(select(2, pcall(call[2])))) end
local sum = 0
for i, v in pairs(own) do sum = sum + i * v.x end
print('own: ' .. own:get(2).y .. ' ' .. sum)
function on_frame(frame) if frame == 3 then print('survived') end end
)");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/pairs.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "get: bad argument #1 to 'get' (Float2ValueAPair expected, got FlagBytePair)");
    for (const char* call : {"pairs", "step"}) {
        const size_t at = r.out.find(std::string(call) + ": bad argument #1 to ");
        ASSERT_NE(at, std::string::npos) << call << "\n" << r.out;
        EXPECT_HAS(r.out.substr(at, r.out.find('\n', at) - at), "(Float2ValueAPair expected, got FlagBytePair)");
    }
    EXPECT_HAS(r.out, "own: 2 3");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
