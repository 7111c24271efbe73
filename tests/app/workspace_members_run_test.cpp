// A setup workspace's graph and interaction context are its own: its release and its next load
// free the graph, its destruction the context. A script reads both members and replaces neither,
// and the graph it read reads as destroyed once the workspace freed it. Each run then runs frames,
// collects and shuts down cleanly.
#include "tests/app/scene_files.h"

namespace {

// A workspace without services and one with a loaded graph: assigning either member is refused
// (where the bare one took a script's graph and then read its missing assets, and the other's
// context was freed by both at their collections), the bare workspace's calls still find no graph,
// and the graph read before a reload and a release reads as destroyed after each.
TEST_F(SceneRun, AWorkspacesGraphAndContextAreReadAndNeverReplacedByAScript) {
    const EngineRun r = run_script(std::string(kWorkspaceAssetTables) + R"lua(
local ws = SetupWorkspace(0, engine.model_loader, 0, engine.resources, 0, 0, 0, 0, 0, 0, 0)
local bare = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
ws:load_graph(SetupGraph(), {}, style, {}, {{}, {}, {}, {}}, templates)
local function refusal(f) local ok, message = pcall(f) return ok and 'taken' or message:match('member .*') end
print('graph: ' .. refusal(function() bare.graph = SetupGraph() end))
print('context: ' .. refusal(function() bare.context = ws.context end))
bare:add_group('Choice4', 'Arc')
bare:add_item(1, rawget(SetupItemKind, '__values')[1], Float4ValueA(0, 0, 0, 1))
print(('bare: graph %s, %d groups'):format(tostring(bare.graph), bare:group_count()))
local graph = ws.graph
print(('loaded: one value %s, %d groups'):format(tostring(rawequal(graph, ws:working_graph())), graph:group_count()))
ws:load_graph(SetupGraph(), {}, style, {}, {{}, {}, {}, {}}, templates)
print('reloaded: ' .. select(2, pcall(graph.group_count, graph)):match('%(.*%)'))
graph = ws.graph
ws:release()
print('released: ' .. select(2, pcall(graph.group_count, graph)):match('%(.*%)') .. ', ' .. tostring(ws.graph))
function on_frame(frame)
  collectgarbage()
  if frame == 2 then bare = nil end
  if frame == 4 then
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "graph: member 'graph' of SetupWorkspace is read-only\n");
    EXPECT_HAS(r.out, "context: member 'context' of SetupWorkspace is read-only\n");
    EXPECT_HAS(r.out, "bare: graph nil, 0 groups\n");
    EXPECT_HAS(r.out, "loaded: one value true, 1 groups\n");
    EXPECT_HAS(r.out, "reloaded: (SetupGraph has been destroyed)\n");
    EXPECT_HAS(r.out, "released: (SetupGraph has been destroyed), nil\n");
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
