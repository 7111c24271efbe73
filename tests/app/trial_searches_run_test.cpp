// Trial searches whose configuration a script changes under them, as a menu closed while its
// search runs does: the configuration released or made again, searched by a second search, or
// its parameters changed between rounds, and the searches dropped and collected afterwards. The
// trial worlds write into the configuration's recordings and live in blocks of their search's
// pool: what they use stays until the search lets them go, and the frames after the harm advance
// the worlds and judge the rounds (under the address checker a write into freed memory ends the
// run). The run then shuts down cleanly.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

constexpr const char kTrialPrelude[] = R"lua(
function sweep() for _ = 1, 6 do collectgarbage() end end
-- A search over the manager whose every trial records two samples, the second an event.
function new_search(manager)
  local s = TrialSearch()
  s.manager = manager
  s.setup_function = function()
    local t = TrialSetup()
    t.start_tick = Int64Value(1000)
    t:add(0, 0, 0, 0)
    t:add(10, 1, 0, 0, true)
    return t
  end
  return s
end
function new_config()
  local c = TrialConfig()
  c:init()
  c.aim_point = Float4ValueA(4, 0, 3, 0)
  return c
end
-- The trials run to their end, then the search judges them.
function judge(s, manager)
  manager:advance(Int64Value(5000))
  s:update()
end
-- A search of the row's configuration whose callback answers `answer` (or is `answer`).
function searched(s, answer)
  s.manager = TrialWorldManager()
  s.search = new_search(s.manager)
  s.config = new_config()
  s.search:start(nil, s.config, SimPoints(), type(answer) == 'function' and answer or function() return answer end)
end
-- Two parameters, named as the callbacks read them.
function add_parameters(c)
  c:add_parameter('a', 0, 1)
  c:add_parameter('b', 0, 1)
end
)lua";

const FrameRow kTrialRows[] = {
    // The recordings the running trials write into are freed only once no search holds them.
    {"a configuration released while its search runs a trial", "searched(s, false)",
     "s.refused = select(2, pcall(s.config.release, s.config)) sweep() for _ = 1, 40 do new_config() end",
     "judge(s.search, s.manager) s.search:finish_all() s.config:release() "
     "return s.refused .. ' | ' .. tostring(s.config:get(1))",
     nullptr, "TrialConfig: release while a TrialSearch runs trials on its recordings (finish_all first) | nil"},
    {"a configuration made again while its search runs a trial", "searched(s, false)",
     "s.refused = select(2, pcall(s.config.init, s.config)) sweep() for _ = 1, 40 do new_config() end",
     "judge(s.search, s.manager) s.search:finish_all() s.config:init() "
     "return s.refused .. ' | ' .. s.config:get(1).count",
     nullptr, "TrialConfig: init while a TrialSearch runs trials on its recordings (finish_all first) | 0"},
    {"a configuration released by its search's own callback between rounds",
     "searched(s, function() s.refused = select(2, pcall(s.config.release, s.config)) return false end)",
     "judge(s.search, s.manager) sweep()", "judge(s.search, s.manager) return s.refused .. ' | ' .. s.search.pending",
     nullptr, "TrialConfig: release while a TrialSearch runs trials on its recordings (finish_all first) | 1"},
    // One search at a time holds a configuration: the second's start is refused, and the first
    // collected while its trial runs takes back only its own blocks.
    {"a second search started on a configuration the first searches",
     "searched(s, false) s.other = new_search(s.manager)",
     "s.refused = select(2, pcall(s.other.start, s.other, nil, s.config, SimPoints(), function() return true end)) "
     "s.other:update() s.search = nil sweep()",
     "s.other:start(nil, s.config, SimPoints(), function() return true end) judge(s.other, s.manager) "
     "return s.refused .. ' | ' .. s.other.blocks_in_use .. ' in use, ' .. s.other.free_blocks .. ' free, ' .. "
     "s.manager.count .. ' running'",
     nullptr, "TrialSearch: the configuration is searched already | 0 in use, 50 free, 0 running"},
    {"a configuration searched again after its first search accepted a round",
     "searched(s, true) s.other = new_search(s.manager)", "judge(s.search, s.manager)",
     "s.other:start(nil, s.config, SimPoints(), function() return true end) judge(s.other, s.manager) "
     "return s.search.blocks_in_use + s.other.blocks_in_use .. ' in use, ' .. s.other.free_blocks .. ' free'",
     nullptr, "0 in use, 50 free"},
    // Parameters added or reset between rounds change which trials a round has: every world the
    // configuration has goes back when the round is collected, so none outlives its search.
    {"parameters added between rounds, the search then collected",
     "searched(s, false) judge(s.search, s.manager)",
     "add_parameters(s.config) judge(s.search, s.manager) s.search:finish_all() s.search = nil sweep()",
     "s.manager:advance(Int64Value(6000)) return s.manager.count .. ' running'", nullptr, "0 running"},
    {"parameters reset between rounds, the search then collected",
     "s.manager = TrialWorldManager() s.search = new_search(s.manager) s.config = new_config() "
     "add_parameters(s.config) s.search:start(nil, s.config, SimPoints(), function() return false end)",
     "s.config:reset() judge(s.search, s.manager) s.search:finish_all() s.search = nil sweep()",
     "s.manager:advance(Int64Value(6000)) return s.manager.count .. ' running'", nullptr, "0 running"},
};

TEST_F(EngineProgram, TrialSearchesKeepTheirConfigurationsRecordingsAndBlocksWhileTheyRun) {
    write_file(dir_ + "/trials.lua", std::string(kTrialPrelude) + frame_row_script(kTrialRows, 6));
    const EngineRun r = run({"--frames", "10", "--profile", dir_ + "/profile", dir_ + "/trials.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kTrialRows);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
