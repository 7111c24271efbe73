#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, as many at once as the machine has
# processors, each on a copy of its committed corpus with its dictionary (the targets of texts,
# fuzz/text_targets.txt, with the number spellings of fuzz/dict/number_spellings.dict too). Any
# crash, sanitizer report, timeout (10 s per input) or out-of-memory fails the run; the finding's
# input is kept and its log printed. Each target runs under a memory limit of its own: 1 GiB, or
# what fuzz/memory_limits.txt gives it. The targets running at once stay within a memory budget
# (ENGINE_FUZZ_MEMORY_MB, by default three quarters of the machine's memory): a target waits for
# a place when its limit does not fit beside those running.
#   tools/fuzz.sh <fuzz build folder> [seconds per target, default 60]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/fuzz.sh <fuzz build folder> [seconds]}
seconds=${2:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/engine-fuzz.XXXXXX")
# The user-file target writes its inputs to files: memory, where the machine has it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

default_mb=1024
declare -A limit_mb=()
while read -r name mb; do
  case "$name" in ''|'#'*) continue ;; esac
  limit_mb[$name]=$mb
done < fuzz/memory_limits.txt
declare -A text_target=()
while read -r name; do
  case "$name" in ''|'#'*) continue ;; esac
  text_target[$name]=1
done < fuzz/text_targets.txt
machine_mb=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null)
budget_mb=${ENGINE_FUZZ_MEMORY_MB:-$(( ${machine_mb:-8192} * 3 / 4 ))}
cpus=$(nproc 2>/dev/null || echo 1)
echo "fuzz: at most $cpus targets at once within ${budget_mb} MiB, ${default_mb} MiB each unless fuzz/memory_limits.txt says more"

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
  # libFuzzer takes one dictionary: a text target's own and the number spellings in one file.
  : >"$work/$name/dict"
  [ -f "fuzz/dict/$name.dict" ] && { cat "fuzz/dict/$name.dict"; echo; } >>"$work/$name/dict"
  [ -n "${text_target[$name]:-}" ] && cat fuzz/dict/number_spellings.dict >>"$work/$name/dict"
  [ -s "$work/$name/dict" ] && dict=(-dict="$work/$name/dict")
  "$build/fuzz/fuzz_$name" "$work/$name/corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb="$(target_mb "$name")" -artifact_prefix="$work/$name/" -print_final_stats=1 >"$work/$name/log" 2>&1
}

target_mb() {
  local mb=${limit_mb[$1]:-$default_mb}
  # A budget below one target's limit lowers the limit: that target then runs alone.
  [ "$mb" -gt "$budget_mb" ] && mb=$budget_mb
  echo "$mb"
}

report() {
  local name=$1 status=$2
  if [ "$status" -eq 0 ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$')
    peak=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$')
    echo "fuzz $name: clean, ${runs:-?} inputs in ${seconds} s, peak ${peak:-?} MiB of $(target_mb "$name")"
  else
    failed=1
    echo "fuzz $name: FAILED (inputs kept in $work/$name/)" >&2
    tail -n 80 "$work/$name/log" >&2
  fi
}

failed=0
declare -A running=()  # pid -> target name
used_mb=0
next=0
while [ "$next" -lt "${#names[@]}" ] || [ "${#running[@]}" -gt 0 ]; do
  while [ "$next" -lt "${#names[@]}" ] && [ "${#running[@]}" -lt "$cpus" ] &&
        { [ "${#running[@]}" -eq 0 ] || [ $((used_mb + $(target_mb "${names[$next]}"))) -le "$budget_mb" ]; }; do
    run_target "${names[$next]}" &
    running[$!]=${names[$next]}
    used_mb=$((used_mb + $(target_mb "${names[$next]}")))
    next=$((next + 1))
  done
  # Wait for whichever target ends first, then start the next in its place.
  wait -n -p ended "${!running[@]}"
  status=$?
  report "${running[$ended]}" "$status"
  used_mb=$((used_mb - $(target_mb "${running[$ended]}")))
  unset "running[$ended]"
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
