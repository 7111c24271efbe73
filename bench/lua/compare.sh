#!/usr/bin/env bash
# Runs each benchmark script through the engine and through the library's standalone interpreter
# (built from the same source, with its own allocator), in turns, and prints the median wall time
# and the median peak memory of each with their ratios; the empty script compares start-up and
# shut-down alone.
#   bench/lua/compare.sh [build folder] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
engine=$build/app/engine
interpreter=$build/third_party/luajit/tree/src/luajit
for tool in "$engine" "$interpreter" /usr/bin/time; do
  [ -x "$tool" ] || { echo "compare: $tool is missing (build the engine first)" >&2; exit 1; }
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {  # prints "seconds kilobytes" for one run
  /usr/bin/time -f '%e %M' -o /dev/stderr "$@" 2>&1 >/dev/null | tail -n 1
}

printf '%-12s %10s %10s %7s %12s %12s %7s\n' script engine_s alone_s ratio engine_kb alone_kb ratio
for script in empty trees knucleotide strings tables arith iterate; do
  : >"/tmp/compare.$$.e"
  : >"/tmp/compare.$$.a"
  for _ in $(seq "$runs"); do
    measure "$engine" --frames 0 "$here/$script.lua" >>"/tmp/compare.$$.e"
    measure "$interpreter" "$here/$script.lua" >>"/tmp/compare.$$.a"
  done
  et=$(cut -d' ' -f1 "/tmp/compare.$$.e" | median); ek=$(cut -d' ' -f2 "/tmp/compare.$$.e" | median)
  at=$(cut -d' ' -f1 "/tmp/compare.$$.a" | median); ak=$(cut -d' ' -f2 "/tmp/compare.$$.a" | median)
  awk -v s="$script" -v et="$et" -v at="$at" -v ek="$ek" -v ak="$ak" \
    'BEGIN { printf "%-12s %10s %10s %7.3f %12s %12s %7.3f\n", s, et, at, et / at, ek, ak, ek / ak }'
done
rm -f "/tmp/compare.$$.e" "/tmp/compare.$$.a"
