// What a script's numbers make an effect play catch up in the running engine: a slot played from
// a start frame runs at most a minute of one-frame steps (3,600) before its first update, however
// far its start frame lies (at, one past and far past the bound), and a play that has ended by
// then leaves in that update; a time far ahead (a slot's set_time, a huge step of update_handle)
// given to a play whose instances keep generating with the instance pool full returns at once.
// Each run goes on for frames after and ends cleanly.
#include <climits>

#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

namespace {

using namespace effect_test;

std::string bytes_of(const FileDesc& f) {
    const std::vector<uint8_t> bytes = write_effect_file(f);
    return std::string(bytes.begin(), bytes.end());
}

// A node that generates one child a frame for ever, each living `life` frames.
NodeDesc emitting(int32_t type, int32_t life) {
    NodeDesc n = plain_node(type, life);
    n.common.max_generation = INT32_MAX;
    n.common.generation_interval = {1.0f, 1.0f};
    n.depth_test = 0;
    return n;
}

constexpr const char* kNewHost = R"lua(
local function new_host()
  local host = EffectHost()
  host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
  return host
end
local function draw(host)
  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)
end
)lua";

class EffectCatchUpsRun : public SceneRun {};

// Plays of a fountain of sprites that never ends, from start frame 3,600, 3,601 and 2^31 - 1:
// after their first update each has the root age of 3,600 start frames and that update, and five
// frames later five more. A play of a sprite that ends after two frames, from 2^31 - 1, has
// left by its first update. (Before, 2^31 - 1 start frames held the first update for hours.)
TEST_F(EffectCatchUpsRun, StartFramesPastTheBoundStartAtTheBoundAndAnEndedPlayLeaves) {
    write_data("resources/fountain.effect", bytes_of(plain_file({emitting(kEffectNodeSprite, 100)})));
    write_data("resources/brief.effect", bytes_of(plain_file({plain_node(kEffectNodeSprite, 2)})));
    const EngineRun r = run_script(std::string(kNewHost) + R"lua(
local host = new_host()
host:request_effect('fountain')
host:request_effect('brief')
local rows = {{'at the bound', 'fountain', 3600}, {'one past', 'fountain', 3601},
              {'far past', 'fountain', 2147483647}, {'ended far past', 'brief', 2147483647}}
local started
function on_frame(frame, dt)
  host:update(1 / 60)
  draw(host)
  if not started then
    if host:effect('fountain') and host:effect('brief') then
      for _, row in ipairs(rows) do
        row.slot = host:acquire_slot(row[2])
        row.slot:set_position(Float4ValueA(0, 1, 0, 0))
        row.slot:play_from(row[3])
      end
      started = frame
    end
    return
  end
  if frame == started + 1 or frame == started + 6 then
    for _, row in ipairs(rows) do
      print(row[1] .. (frame == started + 1 and ' first' or ' later') .. ': playing ' .. tostring(row.slot:playing()) ..
            ', time ' .. math.floor(row.slot.time))
    end
  end
  if frame == started + 9 then
    for _, row in ipairs(rows) do row.slot:release() end
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "60");
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 4000);
    for (const char* row : {"at the bound", "one past", "far past"}) {
        EXPECT_HAS(r.out, std::string(row) + " first: playing true, time 3600\n");
        EXPECT_HAS(r.out, std::string(row) + " later: playing true, time 3605\n");
    }
    EXPECT_HAS(r.out, "ended far past first: playing false, time 0\n");
    EXPECT_HAS(r.out, "ended far past later: playing false, time 0\n");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown | kNoErrors);
}

// A play of 1,990 instances that live on and each generate three children a frame for ever, so
// the pool stays full and every generation is refused: each row (on a host of its own) gives it
// a time far ahead, after which all those generations are due at once. Each returns within the
// frame and the play goes on for frames at the time it was given. (Before, each of the 5,970
// schedules was walked one refused generation at a time up to the given time, or to 2^24 where
// the step stops moving it: minutes.)
TEST_F(EffectCatchUpsRun, ATimeFarAheadWithThePoolFullReturnsAtOnce) {
    NodeDesc outer = plain_node(kEffectNodeNoDraw, 1);
    outer.common.max_generation = 1990;
    outer.common.remove_on_life_end = 0;
    // The children start a frame on, once the 1,990 have taken the pool.
    NodeDesc inner = emitting(kEffectNodeNoDraw, 1);
    inner.common.generation_offset = {1.0f, 1.0f};
    outer.children = {inner, inner, inner};
    write_data("resources/crowded.effect", bytes_of(plain_file({outer})));
    const EngineRun r = run_script(std::string(kNewHost) + R"lua(
local rows = {
  {'set_time 1e30', function(host, slot) slot:set_time(1e30, 1) end},
  {'set_time 1e6', function(host, slot) slot:set_time(1e6, 1) end},
  {'update_handle 1e30', function(host, slot) host:update_handle(slot.handle, 1e30) end},
}
for _, row in ipairs(rows) do
  row.host = new_host()
  row.host:request_effect('crowded')
end
local played
function on_frame(frame, dt)
  for _, row in ipairs(rows) do
    row.host:update(1 / 60)
    draw(row.host)
  end
  if not played then
    local loaded = true
    for _, row in ipairs(rows) do loaded = loaded and row.host:effect('crowded') ~= nil end
    if loaded then
      for _, row in ipairs(rows) do
        row.slot = row.host:acquire_slot('crowded')
        row.slot:play()
      end
      played = frame
    end
    return
  end
  if frame == played + 3 then
    for _, row in ipairs(rows) do row[2](row.host, row.slot) end
  elseif frame == played + 6 then
    for _, row in ipairs(rows) do
      print(row[1] .. ': playing ' .. tostring(row.slot:playing()) .. ', time ' .. string.format('%.7g', row.slot.time))
      row.slot:release()
      row.host:shutdown()
    end
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "60");
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 4000);
    EXPECT_HAS(r.out, "set_time 1e30: playing true, time 1e+30\n");
    EXPECT_HAS(r.out, "set_time 1e6: playing true, time 1000003\n");
    EXPECT_HAS(r.out, "update_handle 1e30: playing true, time 1e+30\n");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown | kNoErrors);
}

}  // namespace
