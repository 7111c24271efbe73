#!/bin/sh
# Instructions per frame of versus panels' input updates, under callgrind: 100 panels in a tree,
# each with 4 input bindings and an owner table without input state (every binding reads the
# owner's input state), updated every frame. Only the panels' input updates are counted; the
# engine runs the script for 10 and for 110 frames, and the difference over 100 frames is what a
# frame of those updates costs.
# Usage: bench/versus_panels_callgrind.sh <build dir>
set -eu
build=${1:?build directory}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/profile"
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
run() {
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*UiVersusPanel::update_input*' \
        --callgrind-out-file="$out/run$1" "$build/app/engine" --frames "$1" \
        --profile "$out/profile" "$out/panels.lua" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out/run$1"
}
short=$(run 10)
long=$(run 110)
awk -v s="$short" -v l="$long" 'BEGIN { printf "100 versus panel updates: %.0f instructions per frame\n", (l - s) / 100 }'
