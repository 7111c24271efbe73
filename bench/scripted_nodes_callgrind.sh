#!/bin/sh
# Instructions per frame of scripted nodes' handlers, under callgrind: a tree of 1,000 scripted
# nodes under one root and 100 nodes held by the script alone, each with an OnUpdate handler,
# updated every frame (1,100 handler calls a frame). Only the bound update calls are counted (the
# collector's steps between them are not); the engine runs the script for 10 and for 110 frames,
# and the difference over 100 frames is what a frame of those updates costs.
# Usage: bench/scripted_nodes_callgrind.sh <build dir>
set -eu
. "$(dirname "$0")/frame_callgrind.sh"
build=${1:?build directory}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat >"$out/nodes.lua" <<'LUA'
local env = engine.ui_environment
local root, calls = ScriptedUiNode(env, {}), 0
for i = 1, 1000 do root:add_child(ScriptedUiNode(env, {OnUpdate = function() calls = calls + 1 end})) end
local loose = {}
for i = 1, 100 do loose[i] = ScriptedUiNode(env, {OnUpdate = function() calls = calls + 1 end}) end
function on_frame()
  root:update(0.01)
  for i = 1, 100 do loose[i]:update(0.01) end
end
LUA
frame_callgrind "$build" "$out/nodes.lua" '*node_update*' "1,100 scripted node updates"
