#!/bin/sh
# Instructions per frame of versus panels' input updates, under callgrind: 100 panels in a tree,
# each with 4 input bindings and an owner table without input state (every binding reads the
# owner's input state), updated every frame. Only the panels' input updates are counted; the
# engine runs the script for 10 and for 110 frames, and the difference over 100 frames is what a
# frame of those updates costs.
# Usage: bench/versus_panels_callgrind.sh <build dir>
set -eu
. "$(dirname "$0")/frame_callgrind.sh"
build=${1:?build directory}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat >"$out/panels.lua" <<'LUA'
local env = engine.ui_environment
local root = ScriptedUiNode(env, {})
for i = 1, 100 do
  local p = UiVersusPanel(env, {})
  for k = 1, 4 do assert(p:add_binding({input_source = InputSources.make(1, k)})) end
  root:add_child(p)
end
function on_frame() root:update(0.01) end
LUA
frame_callgrind "$build" "$out/panels.lua" '*UiVersusPanel::update_input*' "100 versus panel updates"
