#!/bin/sh
# Instructions of what every run pays beside its script, under callgrind: the engine program on an
# empty script with no frame (`engine --frames 0`, checked against 50 M), then per iteration of each
# loop of bench_state_start (a state brought up with every class and closed, one full collection of
# it, and the library's own state and collection beside them).
# Usage: bench/state_start_callgrind.sh <build dir> [iterations]
set -eu
build=${1:?build directory}
n=${2:-3}
limit=50000000
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
: >"$out/empty.lua"
mkdir -p "$out/profile"
valgrind --tool=callgrind --callgrind-out-file="$out/engine" "$build/app/engine" --frames 0 --profile "$out/profile" \
    "$out/empty.lua" >/dev/null 2>&1
total=$(sed -n 's/^summary: *//p' "$out/engine")
verdict=under
[ "$total" -lt "$limit" ] || verdict=OVER
printf 'engine --frames 0, empty script: %d instructions (%s the limit of %d)\n' "$total" "$verdict" "$limit"
count() {
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=count_loop \
        --callgrind-out-file="$out/$1" "$build/bench/bench_state_start" --count "$1" "$n" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out/$1"
}
for what in bring_up library_state full_collection library_collection; do
    c=$(count "$what")
    awk -v w="$what" -v c="$c" -v n="$n" 'BEGIN { printf "%-19s %12.0f instructions per iteration\n", w, c / n }'
done
[ "$verdict" = under ]
