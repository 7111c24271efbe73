#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, several at once, each on a copy of
# its committed corpus with its dictionary. Any crash, sanitizer report, timeout (10 s per input)
# or out-of-memory (2 GiB) fails the run; the finding's input is kept and its log printed.
#   tools/fuzz.sh <fuzz build folder> [seconds per target, default 60]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/fuzz.sh <fuzz build folder> [seconds]}
seconds=${2:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/engine-fuzz.XXXXXX")
# The user-file target writes its inputs to files: memory, where the machine has it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

pids=()
names=()
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target="$build/fuzz/fuzz_$name"
  if [ ! -x "$target" ]; then
    echo "fuzz: no target $target" >&2
    exit 1
  fi
  mkdir -p "$work/$name/corpus"
  cp "$corpus"/* "$work/$name/corpus/"
  dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  "$target" "$work/$name/corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$name/" -print_final_stats=1 >"$work/$name/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}/log" | grep -o '[0-9]*$')
    echo "fuzz ${names[$i]}: clean, ${runs:-?} inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz ${names[$i]}: FAILED (inputs kept in $work/${names[$i]}/)" >&2
    tail -n 80 "$work/${names[$i]}/log" >&2
  fi
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
