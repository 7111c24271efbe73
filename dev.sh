#!/usr/bin/env bash
# The two entry points of the project:
#   ./dev.sh run [--frames N] [--profile DIR] [script.lua]
#                               install what is missing, build, run the engine
#   ./dev.sh test               install what is missing, build, run the whole test suite, then
#                               the memory-checking stages: the suite under AddressSanitizer and
#                               UndefinedBehaviorSanitizer, every fuzz target for a bounded time
#                               (built in the same checked tree), and the threaded tests under
#                               ThreadSanitizer.
#                               ENGINE_SKIP_EXTRA_STAGES=1 skips those stages locally; CI
#                               (CI=true) always runs them. ENGINE_FUZZ_SECONDS sets the time of
#                               each fuzz target (default 60).
set -euo pipefail
cd "$(dirname "$0")"
build_dir=${ENGINE_BUILD_DIR:-build}
jobs=$(nproc)

configure_and_build() {
  tools/setup.sh &&
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$build_dir" -j "$jobs" "$@"
}

# stage <name> <command...>: runs the command and prints how long it took.
stage() {
  local name=$1 start=$SECONDS rc=0
  shift
  echo "==> stage: $name"
  "$@" || rc=$?
  echo "==> stage: $name: $([ $rc -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - start)) s"
  return $rc
}

# step <name> <command...>: one step of a stage (its build, its run), timed the same way.
step() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "==> step: $name: $([ $rc -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - start)) s"
  return $rc
}

# Stage bodies run where errexit is ignored (under `stage`), so each step is chained explicitly.
normal_suite() {
  step build configure_and_build &&
    step tests ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 600
}

# Leak detection and the initialisation-order checks on; any report fails the test. Death tests
# abort in their child as they would without the checker.
export_sanitizer_options() {
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:abort_on_error=1:print_summary=1:handle_abort=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=report_objects=1
}

# One clang build serves the checked suite and the fuzz targets: its modules carry libFuzzer's
# coverage instrumentation beside the address and undefined-behaviour checks.
address_suite() {
  cmake --preset asan >/dev/null &&
    step build cmake --build build-asan -j "$jobs" &&
    export_sanitizer_options &&
    step tests ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
}

# The threaded tests: threads and events, the job system, the file service and user file store,
# the heap's threads, the render caches and upload rings; each run several times over.
thread_suite() {
  local targets
  targets=$(grep -v '^#' tools/tsan_tests.txt | awk 'NF { n = split($1, p, "/"); print p[n] }' | sort -u)
  # shellcheck disable=SC2086
  cmake --preset tsan >/dev/null && step build cmake --build build-tsan -j "$jobs" --target $targets || return 1
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  step tests tools/tsan_run.sh build-tsan tools/tsan_tests.txt "$jobs"
}

fuzz_stage() {
  tools/fuzz.sh build-asan "${ENGINE_FUZZ_SECONDS:-60}"
}

# On CI (CI=true), or where the disk has less than 40 GB free, a stage's build tree is removed
# once the stage has run, so the disk holds one build tree at a time rather than all three.
release_build_tree() {
  local free_kb
  free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
  if [ "${CI:-}" = true ] || [ "${free_kb:-0}" -lt $((40 * 1024 * 1024)) ]; then rm -rf "$1"; fi
}

case "${1:-}" in
  run)
    shift
    configure_and_build --target engine
    exec "$build_dir/app/engine" "$@"
    ;;
  test)
    total=$SECONDS
    stage "normal suite" normal_suite
    release_build_tree "$build_dir"
    if [ "${ENGINE_SKIP_EXTRA_STAGES:-0}" = 1 ] && [ "${CI:-}" != true ]; then
      echo "==> extra stages skipped (ENGINE_SKIP_EXTRA_STAGES=1)"
      exit 0
    fi
    extra=$SECONDS
    stage "address and undefined-behaviour sanitizer suite" address_suite
    stage "fuzz targets" fuzz_stage
    release_build_tree build-asan
    stage "thread sanitizer, threaded tests" thread_suite
    release_build_tree build-tsan
    echo "==> extra stages: $((SECONDS - extra)) s; all stages: $((SECONDS - total)) s"
    ;;
  *)
    echo "usage: $0 run [--frames N] [--profile DIR] [script.lua] | test" >&2
    exit 2
    ;;
esac
