// Effect files as a user meets them in the running engine: the project's own corpus files, and
// small files of which one word was changed (a file on a user's disk, a download cut short, an
// editor's mistake), each requested by name, played in a slot and updated, culled and drawn for
// frames. A file whose counts cannot be had is refused at its load with the damaged file's report
// and its plays are left out; any other is played, whatever its numbers. And plays that end while
// others start under a culling world leave the world with the plays they were, so a cull finds
// only the plays that are there.
#include <cmath>
#include <limits>

#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

namespace {

using namespace effect_test;

std::string bytes_of(const FileDesc& f) {
    const std::vector<uint8_t> bytes = write_effect_file(f);
    return std::string(bytes.begin(), bytes.end());
}

// A node that lives 60 frames in front of the scene's camera and is drawn without depth test.
NodeDesc lasting(int32_t type) {
    NodeDesc n = plain_node(type, 60);
    n.depth_test = 0;
    return n;
}

// A file of one lasting sprite, edited by `change` (the node, then the file).
template <typename Change>
std::string sprite_file(Change change) {
    FileDesc f = plain_file({lasting(kEffectNodeSprite)});
    change(f.root.children[0], f);
    return bytes_of(f);
}

struct FileRow {
    const char* name;
    std::string bytes;
    bool refused;
};

std::vector<FileRow> file_rows() {
    const std::string corpus = std::string(kEngineDataDir) + "/../fuzz/corpus/effect_data/";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<FileRow> rows = {
        // A model location over a model entry of the host's own loader (which offers no points).
        {"corpus_kinds", read_file(corpus + "kinds_v10.efx"), false},
        // Every drawing kind with fades, animated and scrolled textures and a model location.
        {"corpus_played", read_file(corpus + "played_v13.efx"), false},
        // The node count sizes every play's table of containers.
        {"nodes_hundred_million", sprite_file([](NodeDesc&, FileDesc& f) { f.node_count = 100000000; }), true},
        {"nodes_quiet_nan_word", sprite_file([](NodeDesc&, FileDesc& f) { f.node_count = 0x7FC00000; }), true},
        {"nodes_negative", sprite_file([](NodeDesc&, FileDesc& f) { f.node_count = -1; }), true},
        {"back_nodes_past_nodes", sprite_file([](NodeDesc&, FileDesc& f) { f.back_node_count = 2; }), true},
        // Fades: a length or easing that is no number is damage; numbers that overflow play.
        {"fade_easing_nan", sprite_file([nan](NodeDesc& n, FileDesc&) {
             n.fade_in_kind = 1;
             n.fade_in_easing = {nan, 0.0f, 1.0f};
         }),
         true},
        {"fade_frames_nan", sprite_file([nan](NodeDesc& n, FileDesc&) {
             n.fade_out_kind = 1;
             n.fade_out_frames = nan;
         }),
         true},
        {"fade_easing_overflows_on_a_clear_sprite", sprite_file([](NodeDesc& n, FileDesc&) {
             n.fade_in_kind = 1;
             n.fade_in_frames = 30.0f;
             n.fade_in_easing = {3e38f, 3e38f, 0.0f};
             n.colour.fixed = 0x00FFFFFFu;
         }),
         false},
        {"fade_out_over_no_frames", sprite_file([](NodeDesc& n, FileDesc&) {
             n.common.remove_on_life_end = 0;
             n.common.life = {5, 5};
             n.fade_out_kind = 1;
             n.fade_out_frames = 0.0f;
         }),
         false},
        // Texture animations whose frames and cells pass the int32 range.
        {"uv_start_cell_frames_overflow", sprite_file([](NodeDesc& n, FileDesc&) {
             n.uv_kind = 2;
             n.uv_animation = {0, 0, 0.25f, 0.25f, 65536, 4, 4, 1, {65536, 65536}};
         }),
         false},
        {"uv_start_cell_at_the_top", sprite_file([](NodeDesc& n, FileDesc&) {
             n.uv_kind = 2;
             n.uv_animation = {0, 0, 0.25f, 0.25f, 1, 4, 4, 1, {INT32_MAX, INT32_MAX}};
         }),
         false},
        {"uv_cells_overflow", sprite_file([](NodeDesc& n, FileDesc&) {
             n.uv_kind = 2;
             n.uv_animation = {0, 0, 0.25f, 0.25f, 2, 65536, 65536, 2, {0, 0}};
         }),
         false},
        // A count of generations in the billions, all due at once.
        {"generations_in_the_billions", sprite_file([](NodeDesc& n, FileDesc&) { n.common.max_generation = INT32_MAX; }),
         false},
    };
    // Distortion draws that name a texture past the distortion list but inside the colour list.
    FileDesc distorting = plain_file({lasting(kEffectNodeRing), lasting(kEffectNodeTrack), lasting(kEffectNodeSprite)});
    for (NodeDesc& n : distorting.root.children) {
        n.distortion = 1;
        n.texture_index = 1;
        n.common.max_generation = 3;
        n.common.generation_interval = {1.0f, 1.0f};
    }
    distorting.lists[0] = {u"Texture/Spark.png", u"Texture/Smoke.png"};
    distorting.lists[2] = {u"Texture/Wave.png"};
    rows.push_back({"distortion_index_past_its_list", bytes_of(distorting), false});
    return rows;
}

class EffectFilesRun : public SceneRun {};

// Each file is requested, played in a slot in front of the camera and updated, culled and drawn
// for 40 frames. The damaged ones are refused when they load, each reported with its file, and
// their slots never play; every other one plays.
TEST_F(EffectFilesRun, EachFileIsRefusedAtItsLoadOrPlayed) {
    const std::vector<FileRow> rows = file_rows();
    std::string names;
    for (const FileRow& row : rows) {
        ASSERT_FALSE(row.bytes.empty()) << row.name;
        write_data(std::string("resources/") + row.name + ".effect", row.bytes);
        names += std::string("'") + row.name + "', ";
    }
    const EngineRun r = run_script("local names = {" + names + R"lua(}
local host = EffectHost()
host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
host:create_culling(200, 200, 200, 4)
local slots, played = {}, {}
for i, name in ipairs(names) do
  host:request_effect(name)
  slots[i] = host:acquire_slot(name)
  slots[i]:set_position(Float4ValueA(0, 1, 0, 0))
  slots[i]:play()
end
function on_frame(frame, dt)
  host:update(1 / 60)
  host:calc_culling(engine.scene_camera)
  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)
  for i, s in ipairs(slots) do played[i] = played[i] or s:playing() end
  if frame == 40 then
    for i, name in ipairs(names) do
      print(name .. ': ' .. (host:failed(name) and 'refused' or 'loaded') .. ', played ' .. tostring(played[i]))
    end
    for _, s in ipairs(slots) do s:release() end
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "60");
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 4000);
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_HAS(r.out, std::string(row.name) + (row.refused ? ": refused, played false" : ": loaded, played true"));
        const std::string report = std::string("resources/") + row.name + ".effect' or '";
        if (row.refused) {
            const size_t at = r.err.find(report);
            ASSERT_NE(at, std::string::npos) << r.err;
            EXPECT_HAS(r.err.substr(at, r.err.find('\n', at) - at), "is not an effect file (damaged or of another kind)");
        } else {
            EXPECT_LACKS(r.err, report);
        }
    }
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

// Under a culling world, plays that end after a few frames start in growing numbers every frame
// beside plays that last, so that in many flips some plays leave while the table of the plays'
// snapshots grows past its room. Every cull after an update finds exactly the plays still there
// (every play is culled as visible: its effect has no culling shape), and the run ends cleanly.
TEST_F(EffectFilesRun, PlaysThatEndWhileOthersStartLeaveTheCullingWorld) {
    write_data("resources/brief.effect", bytes_of(plain_file({plain_node(kEffectNodeSprite, 2)})));
    write_data("resources/lasting.effect", bytes_of(plain_file({lasting(kEffectNodeSprite)})));
    const EngineRun r = run_script(R"lua(
local host = EffectHost()
host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
host:request_effect('brief')
host:request_effect('lasting')
local loaded, started, most, wrong = false, 0, 0, 0
local slots = {}
local function start(name, x, y)
  local s = host:acquire_slot(name)
  s:set_position(Float4ValueA(x, y, 0, 0))
  s:play()
  slots[s] = true
end
function on_frame(frame, dt)
  host:update(1 / 60)
  if not loaded then
    loaded = host:effect('brief') ~= nil and host:effect('lasting') ~= nil
    if loaded then host:create_culling(200, 200, 200, 4) end
    return
  end
  local visible = host:calc_culling(engine.scene_camera)
  if started > 0 then
    local live = 0
    for s, _ in pairs(slots) do
      if s:playing() then
        live = live + 1
      else
        s:release()
        slots[s] = nil
      end
    end
    if visible ~= live then wrong = wrong + 1 end
    most = math.max(most, visible)
  end
  host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)
  if started < 30 then
    for i = 1, 4 * started do start('brief', i % 9 - 4, 1) end
    if started % 5 == 0 then
      for i = 1, 6 do start('lasting', i - 3, 2) end
    end
    started = started + 1
  elseif started == 30 then
    print('most visible ' .. most .. ', culls that missed the plays there ' .. wrong)
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "80");
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 4000);
    EXPECT_HAS(r.out, "culls that missed the plays there 0");
    EXPECT_GT(number_after(r.out, "most visible "), 64) << r.out;
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown | kNoErrors);
}

}  // namespace
