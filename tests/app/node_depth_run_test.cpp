// Trees of interface nodes are at most 256 levels deep, so that the walks that go down them by
// recursion (the release of a dropped tree, the update, the searches, the shutdown) stay within
// the stack: a chain linked bottom up, from below or from the top, stops at its bound with a
// script error naming it, and the chain that was built is updated, searched, dropped and shut
// down cleanly.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, ANodeTreeDeeperThanItsBoundIsRefusedAndTheChainStaysUsable) {
    const EngineRun r = run_one_frame(R"lua(
local function node(class) local n = class(engine.ui_environment) return n end
-- Bottom up: each new node takes the chain so far as its child (a content box brings its own
-- content node, one level more).
local function chain(class, count)
  local top, levels, refused = node(class), 1, nil
  for i = 2, count do
    local above = node(class)
    if i == 100 then above.name = 'middle' end
    local ok, message = pcall(above.add_child, above, top)
    if ok then top, levels = above, levels + 1 elseif not refused then refused = message end
  end
  return top, levels, refused
end
for _, row in ipairs({{'ScriptedUiNode', ScriptedUiNode}, {'UiContentBox', UiContentBox}}) do
  local top, levels, refused = chain(row[2], 300)
  print(('%s bottom up: %d nodes linked; %s'):format(row[1], levels, tostring(refused)))
  top:update(0.1)
  top:broadcast(true)
  top:invalidate()
  print(row[1] .. ' found: ' .. tostring(top:find_child('middle', true) ~= nil))
  top = nil
  collectgarbage() collectgarbage()
  print(row[1] .. ' dropped')
end
-- From the top: the deepest node of a full chain takes no child, by add_child or insert_child.
local top = chain(ScriptedUiNode, 256)
local deepest = top
while deepest.child_count > 0 do deepest = deepest:child_table()[0] end
print('below the deepest: ' .. tostring(select(2, pcall(deepest.add_child, deepest, node(ScriptedUiNode)))))
print('inserted below it: ' .. tostring(select(2, pcall(deepest.insert_child, deepest, node(ScriptedUiNode), 1))))
-- Taking the lowest level away leaves room for one node again.
local above_it = deepest.parent
above_it:remove_child(deepest)
print('after a removal: ' .. tostring(pcall(above_it.add_child, above_it, node(ScriptedUiNode))))
-- A full chain kept to the shutdown goes with the state.
kept = top
)lua");
    EXPECT_HAS(r.out, "ScriptedUiNode bottom up: 256 nodes linked; add_child: a tree of nodes holds at most 256 levels "
                      "(the node is at level 1, the child brings 256)");
    EXPECT_HAS(r.out, "UiContentBox bottom up: 255 nodes linked; add_child: a tree of nodes holds at most 256 levels "
                      "(the node is at level 1, the child brings 256)");
    for (const char* class_name : {"ScriptedUiNode", "UiContentBox"}) {
        EXPECT_HAS(r.out, std::string(class_name) + " found: true");
        EXPECT_HAS(r.out, std::string(class_name) + " dropped");
    }
    EXPECT_HAS(r.out, "below the deepest: add_child: a tree of nodes holds at most 256 levels (the node is at level "
                      "256, the child brings 1)");
    EXPECT_HAS(r.out, "inserted below it: insert_child: a tree of nodes holds at most 256 levels");
    EXPECT_HAS(r.out, "after a removal: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
