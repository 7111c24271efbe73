#!/bin/sh
# Instructions per iteration of each loop of bench_binding_calls under callgrind, the empty loop
# subtracted. Usage: bench/binding_calls_callgrind.sh <path to bench_binding_calls> [iterations]
set -eu
bench=${1:?path to bench_binding_calls}
n=${2:-300000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=count_loop \
        --callgrind-out-file="$out/$1" "$bench" --count "$1" "$n" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out/$1"
}
empty=$(count empty)
for op in call read write new; do
    hand=$(count "hand_$op")
    bound=$(count "bound_$op")
    awk -v op="$op" -v e="$empty" -v h="$hand" -v b="$bound" -v n="$n" 'BEGIN {
        hi = (h - e) / n; bi = (b - e) / n
        printf "%-6s hand %7.1f  bound %7.1f  ratio %.2f\n", op, hi, bi, bi / hi }'
done
