#!/bin/sh
# Instructions per frame of one kind of engine call, under callgrind: the engine runs a script for
# 10 and for 110 frames with only the named functions counted (the collector's steps between them
# are not), and the difference over 100 frames is what a frame of those calls costs. The callers
# name the script, the functions and what a frame holds.
# Usage: frame_callgrind <build dir> <script.lua> <callgrind toggle pattern> <what a frame holds>
frame_callgrind() {
    fc_build=$1 fc_script=$2 fc_toggle=$3 fc_label=$4
    fc_out=$(mktemp -d)
    mkdir -p "$fc_out/profile"
    fc_run() {
        valgrind --tool=callgrind --collect-atstart=no --toggle-collect="$fc_toggle" \
            --callgrind-out-file="$fc_out/run$1" "$fc_build/app/engine" --frames "$1" \
            --profile "$fc_out/profile" "$fc_script" >/dev/null 2>&1
        sed -n 's/^summary: *//p' "$fc_out/run$1"
    }
    fc_short=$(fc_run 10)
    fc_long=$(fc_run 110)
    rm -rf "$fc_out"
    awk -v s="$fc_short" -v l="$fc_long" -v what="$fc_label" \
        'BEGIN { printf "%s: %.0f instructions per frame\n", what, (l - s) / 100 }'
}
