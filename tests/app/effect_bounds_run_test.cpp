// What an effect host keeps for a script that requests, plays and loads by the thousand: its
// fixed table of effect names refuses a name past its bound as the call's script error (the
// table as it was), every play removed in a frame leaves in the next update however many there
// are, and the definitions reported once are kept up to the run's bound. Each at, one past and
// far past its bound; resident memory stays flat over many frames; each run ends cleanly.
#include <cstring>

#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

namespace {

using namespace effect_test;

constexpr const char* kNewHost = R"lua(
local function new_host()
  local host = EffectHost()
  host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
  return host
end
)lua";

class EffectBoundsRun : public SceneRun {
protected:
    void SetUp() override {
        SceneRun::SetUp();
        const std::vector<uint8_t> bytes = write_effect_file(plain_file({plain_node(kEffectNodeSprite, 1000)}));
        write_data("resources/spark.effect", std::string(bytes.begin(), bytes.end()));
    }
    // The number printed after `label`, failing the test when there is none.
    static long long figure(const EngineRun& r, const std::string& label) {
        const long long n = number_after(r.out, label);
        EXPECT_GE(n, 0) << label << "\n" << r.out;
        return n;
    }
};

// The host's cache holds 1,024 names, a name whose file is missing among them (it stays, and
// reads as failed once its load ended). At the bound a name already held is no new name; one
// past it, and 20,000 past it, each request is the call's error naming the bound and the table
// keeps what it held; once a name is released, a new one is taken.
TEST_F(EffectBoundsRun, TheEffectCacheRefusesANamePastItsBound) {
    const EngineRun r = run_script(std::string(kRssMbLua) + kNewHost + R"lua(
local host = new_host()
host:request_effect('spark')
for i = 2, 1024 do host:request_effect('missing ' .. i) end
host:request_effect('missing 7')
print('at the bound: ' .. tostring(pcall(host.request_effect, host, 'spark')))
local ok, message = pcall(host.request_effect, host, 'one past')
print('one past: ' .. tostring(ok) .. ' ' .. message)
local refused = 0
for i = 1, 20000 do
  if not pcall(host.request_effect, host, 'far past ' .. i) then refused = refused + 1 end
end
print('far past: ' .. refused .. ' refused')
local released
function on_frame(frame, dt)
  host:update(1 / 60)
  if host:loading() then return end
  if not released then
    print('loaded: ' .. tostring(host:effect('spark') ~= nil) .. ', failed ' .. tostring(host:failed('missing 9')) ..
          ', never taken ' .. tostring(host:failed('one past')) .. ' ' .. tostring(host:acquire_slot('far past 3')))
    host:release_effect('missing 9')
    print('after a release: ' .. tostring(pcall(host.request_effect, host, 'one past')) .. ' ' ..
          tostring(pcall(host.request_effect, host, 'two past')))
    released = frame
  elseif frame == released + 3 then
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "60");
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 2000);
    EXPECT_HAS(r.out, "at the bound: true");
    EXPECT_HAS(r.out, "one past: false EffectHost:request_effect: the effect cache holds at most 1024 names; release one first");
    EXPECT_HAS(r.out, "far past: 20000 refused");
    EXPECT_HAS(r.out, "loaded: true, failed true, never taken false nil");
    EXPECT_HAS(r.out, "after a release: true false");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

// Plays stopped in the frame they were started leave the host's manager in its next update,
// however many: with 128 slots (one flush's batch of handles), 129 and 1,000, no slot still plays
// after any update of 40 frames. And 1,000 plays a frame started and removed (without slots) over
// 250 frames leave resident memory flat.
TEST_F(EffectBoundsRun, EveryPlayRemovedInAFrameLeavesInTheNextUpdate) {
    // The checked builds, which measure no growth, run 30 of the 250 frames.
    const std::string frames = std::string("local plain_last = ") + (kMeasuresGrowth ? "250" : "30") + "\n";
    const EngineRun r = run_script(std::string(kRssMbLua) + kNewHost + frames + R"lua(
local host = new_host()
host:request_effect('spark')
local counts, slots, row, left, effect = {128, 129, 1000}, {}, 1, 0, nil
local start, plain_frames = nil, 0
function on_frame(frame, dt)
  if not effect then
    host:update(1 / 60)
    effect = host:effect('spark')
    return
  end
  if row <= #counts then
    if #slots == 0 then
      for i = 1, counts[row] do slots[i] = assert(host:acquire_slot('spark'), 'no slot') end
    end
    for _, s in ipairs(slots) do s:play() end
    for _, s in ipairs(slots) do s:stop() end
    host:update(1 / 60)
    local playing = 0
    for _, s in ipairs(slots) do if s:playing() then playing = playing + 1 end end
    left = math.max(left, playing)
    plain_frames = plain_frames + 1
    if plain_frames == 40 then
      print(counts[row] .. ' slots: at most ' .. left .. ' still playing after an update')
      for _, s in ipairs(slots) do s:release() end
      slots, row, left, plain_frames = {}, row + 1, 0, 0
    end
    return
  end
  for i = 1, 1000 do host:remove(host:play_effect(effect, Float4ValueA(i % 10, 0, 0, 0))) end
  host:update(1 / 60)
  plain_frames = plain_frames + 1
  if plain_frames == 20 then start = rss_mb() end
  if plain_frames == plain_last then
    print('plays growth ' .. math.floor(rss_mb() - start))
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "500");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* row : {"128 slots: at most 0 still playing", "129 slots: at most 0 still playing",
                            "1000 slots: at most 0 still playing"})
        EXPECT_HAS(r.out, row);
    if (kMeasuresGrowth) {
        EXPECT_LT(figure(r, "plays growth "), 8) << r.out;
    }
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

// A definition that is missing is reported once (loaded again, it is not reported again) while
// the run keeps fewer than 4,096 such names; past them a new name is reported each time it is
// loaded, and names far past the bound (100,000 of them, which the run kept before, some 12 MB) leave
// resident memory flat.
TEST_F(EffectBoundsRun, TheMissingDefinitionsReportedOnceAreBounded) {
    write_data("models/skinned.mdl", skinned_triangle_model("arm"));
    const EngineRun r = run_script(std::string(kRssMbLua) + kNewHost + R"lua(
local host = new_host()
local props = ScenePropList()
props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, engine.scene_model,
           engine.assets, '')
props:start(Int64Value(1000), {}, engine.scene_model)
function on_frame(frame, dt)
  local pose
  engine.scene_model:for_each_joint(function(_, p) pose = pose or p end)
  if not pose then return end
  for i = 1, 4096 do host:load_skeleton(pose, 'kept ' .. i) end
  host:load_skeleton(pose, 'kept 1')
  host:load_skeleton(pose, 'past')
  host:load_skeleton(pose, 'past')
  local before = rss_mb()
  for i = 1, 100000 do host:load_skeleton(pose, 'far ' .. i) end
  print('definitions growth ' .. math.floor(rss_mb() - before))
  host:update(1 / 60)
  props:release(engine.scene_model, engine.assets)
  host:shutdown()
  print('survived')
  engine.stop()
end
)lua",
                                   "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 2000);
    const auto reports = [&r](const std::string& module) {
        const std::string text = "the definition 'effects.attachments." + module + "_fx' is left out";
        int n = 0;
        for (size_t at = r.err.find(text); at != std::string::npos; at = r.err.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(reports("kept 1"), 1);
    EXPECT_EQ(reports("kept 4096"), 1);
    EXPECT_EQ(reports("past"), 2);
    EXPECT_EQ(reports("far 100000"), 1);
    if (kMeasuresGrowth) {
        EXPECT_LT(figure(r, "definitions growth "), 3) << r.out;
    }
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

}  // namespace
