#!/usr/bin/env bash
# Runs the threaded tests of a thread-checker build, several lines of the list at once (each line
# a program, a test filter, a repeat count and optionally a number of shards, each shard a process
# of its own that runs its share of the line's tests), and prints the log of every line that fails.
# A process that runs longer than ENGINE_TSAN_LINE_SECONDS (default 900) is ended and fails, so a
# hang fails the stage instead of holding it.
#   tools/tsan_run.sh <build folder> <list> <lines at once>
set -uo pipefail
build=${1:?usage: tools/tsan_run.sh <build folder> <list> <lines at once>}
list=${2:?usage}
slots=${3:-1}
logs="$build/tsan-logs"
rm -rf "$logs" && mkdir -p "$logs"

limit=${ENGINE_TSAN_LINE_SECONDS:-900}

# Runs one line, or one shard of it; its exit status is the program's.
run_line() {
  local n=$1 binary=$2 filter=$3 repeat=$4 shards=$5 shard=$6
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard timeout -k 10 "$limit" \
    "$build/$binary" --gtest_filter="$filter" --gtest_repeat="$repeat" --gtest_brief=1 </dev/null >"$logs/$n.log" 2>&1
}

failed=0
declare -A running=() lines=()  # pid -> line number; line number -> its text

# Waits for one running line to end and reports it.
reap() {
  local ended status m
  wait -n -p ended "${!running[@]}"
  status=$?
  m=${running[$ended]}
  unset "running[$ended]"
  if [ "$status" -eq 0 ]; then
    echo "tsan: ${lines[$m]}: passed"
  else
    failed=1
    echo "tsan: ${lines[$m]}: FAILED"
    tail -n 60 "$logs/$m.log"
  fi
}

n=0
while read -r binary filter repeat shards; do
  case "$binary" in ''|'#'*) continue ;; esac
  shards=${shards:-1}
  for ((shard = 0; shard < shards; shard++)); do
    n=$((n + 1))
    lines[$n]="$binary $filter, $repeat times"
    [ "$shards" -gt 1 ] && lines[$n]+=", shard $((shard + 1)) of $shards"
    while [ "${#running[@]}" -ge "$slots" ]; do reap; done
    run_line "$n" "$binary" "$filter" "$repeat" "$shards" "$shard" &
    running[$!]=$n
  done
done < "$list"
while [ "${#running[@]}" -gt 0 ]; do reap; done
exit "$failed"
