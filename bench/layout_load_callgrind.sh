#!/bin/sh
# Instructions of the screen manager's frames that load and drop a layout document, under
# callgrind: a document of 3,990 named elements whose trigger names its source and whose actions
# name their targets. "alone": one frame opens a screen of it and the next closes it, so each pair
# of frames reads one document and frees one tree; "beside": a screen of a like document stays
# open and every frame closes the last frame's screen and opens a new one. Only the manager's
# update is counted; the engine runs for 4 and for 24 frames, and the difference over 20 frames
# gives a frame ("beside") or half a load and free ("alone").
# Usage: bench/layout_load_callgrind.sh <build dir>
set -eu
build=${1:?build directory}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/profile/data/ui"
for name in kept reopened; do
    {
        echo "visual name=root w=100 h=100"
        i=1
        while [ $i -le 3990 ]; do
            echo "  visual name=$name$i w=1 h=1"
            i=$((i + 1))
        done
        echo "  FwEventTrigger SourceName=${name}3990"
        echo "    FwShowNoticeAction Message=found"
        echo "    FwGoToStateAction TargetName=${name}7 StateName=pressed"
        echo "    FwChangePropertyAction TargetName=${name}8 PropertyName=w Value=3"
    } >"$out/profile/data/ui/$name.layout"
done
cat >"$out/alone.lua" <<'LUA'
local manager = engine.framework:screen_manager()
local screen
function on_frame()
  if screen then manager:close_now(screen) screen = nil return end
  screen = engine.framework:add_screen_with_view_model('reopened', PlainViewModel(), UiLayer.main, 0)
end
LUA
cat >"$out/beside.lua" <<'LUA'
local manager = engine.framework:screen_manager()
local kept = engine.framework:add_screen_with_view_model('kept', PlainViewModel(), UiLayer.main, 0)
local screen
function on_frame()
  if screen then manager:close_now(screen) end
  screen = engine.framework:add_screen_with_view_model('reopened', PlainViewModel(), UiLayer.main, 0)
end
LUA
count() {
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect='UiScreenManager::update*' \
        --callgrind-out-file="$out/run" "$build/app/engine" --frames "$2" --profile "$out/profile" \
        "$out/$1.lua" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out/run"
}
for kind in alone beside; do
    short=$(count $kind 4)
    long=$(count $kind 24)
    awk -v s="$short" -v l="$long" -v what="$kind" \
        'BEGIN { printf "%s: %.0f instructions per frame\n", what, (l - s) / 20 }'
done
