#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, several at once, each on a copy of
# its committed corpus with its dictionary. Any crash, sanitizer report, timeout (10 s per input)
# or out-of-memory (2 GiB per target) fails the run; the finding's input is kept and its log
# printed. The targets running at once share a memory budget: ENGINE_FUZZ_MEMORY_MB (default half
# the machine's memory) divided by the per-target limit, and no more than the machine has
# processors; the others wait for a place.
#   tools/fuzz.sh <fuzz build folder> [seconds per target, default 60]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/fuzz.sh <fuzz build folder> [seconds]}
seconds=${2:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/engine-fuzz.XXXXXX")
# The user-file target writes its inputs to files: memory, where the machine has it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

rss_mb=2048
machine_mb=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null)
budget_mb=${ENGINE_FUZZ_MEMORY_MB:-$(( ${machine_mb:-8192} / 2 ))}
# A budget below one target's limit lowers the limit: one target at a time within the budget.
[ "$budget_mb" -lt "$rss_mb" ] && rss_mb=$budget_mb
slots=$(( budget_mb / rss_mb ))
cpus=$(nproc 2>/dev/null || echo 1)
[ "$slots" -gt "$cpus" ] && slots=$cpus
[ "$slots" -lt 1 ] && slots=1
echo "fuzz: at most $slots targets at once, ${rss_mb} MiB each (budget ${budget_mb} MiB)"

names=()
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz: no target $build/fuzz/fuzz_$name" >&2
    exit 1
  fi
  names+=("$name")
done

# Runs one target; its exit status is the target's.
run_target() {
  local name=$1
  mkdir -p "$work/$name/corpus"
  cp "fuzz/corpus/$name"/* "$work/$name/corpus/"
  local dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  "$build/fuzz/fuzz_$name" "$work/$name/corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb="$rss_mb" -artifact_prefix="$work/$name/" -print_final_stats=1 >"$work/$name/log" 2>&1
}

report() {
  local name=$1 status=$2
  if [ "$status" -eq 0 ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$')
    echo "fuzz $name: clean, ${runs:-?} inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz $name: FAILED (inputs kept in $work/$name/)" >&2
    tail -n 80 "$work/$name/log" >&2
  fi
}

failed=0
declare -A running=()  # pid -> target name
next=0
while [ "$next" -lt "${#names[@]}" ] || [ "${#running[@]}" -gt 0 ]; do
  while [ "$next" -lt "${#names[@]}" ] && [ "${#running[@]}" -lt "$slots" ]; do
    run_target "${names[$next]}" &
    running[$!]=${names[$next]}
    next=$((next + 1))
  done
  # Wait for whichever target ends first, then start the next in its place.
  wait -n -p ended "${!running[@]}"
  status=$?
  report "${running[$ended]}" "$status"
  unset "running[$ended]"
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
