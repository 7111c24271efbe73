#!/bin/sh
# Instructions per iteration of each loop of bench_binding_calls under callgrind, the empty loop
# subtracted. Usage: bench/binding_calls_callgrind.sh <path to bench_binding_calls> [iterations]
# Then what the holds check costs while no job holds anything (job_holds.h): one relaxed load, with
# its test and branch, in each writing or reading method's wrapper, conversion and member access.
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
# The holds check's own instructions per call, from the functions' self costs (counts of loops run
# apart differ by a few instructions of the script machine's table lookups, whose string hashes are
# seeded per state): the wrapper of a writing or reading method, and the load of the holds' count in
# a conversion (to_native) and a member access (class_index, class_newindex).
selfcost() {
    callgrind_annotate --inclusive=no --threshold=100 "$out/$1" 2>/dev/null |
        awk -v pat="$2" -v n="$n" '$0 ~ pat { gsub(",", "", $1); s += $1 } END { printf "%.1f", s / n }'
}
for op in call_writing call_reading; do
    count "bound_$op" >/dev/null
    w=$(selfcost "bound_$op" "lua_(writes|reads)<")
    printf "%-18s wrapper %s instructions per call\n" "$op" "$w"
done
for op in call_instance_arg write read; do
    count "bound_$op" >/dev/null
    l=$(selfcost "bound_$op" "atomic_base.h:.*(to_native|class_index|class_newindex)")
    printf "%-18s holds loads %s per iteration\n" "$op" "$l"
done
