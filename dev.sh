#!/usr/bin/env bash
# The two entry points of the project:
#   ./dev.sh run [--frames N] [--profile DIR] [script.lua]
#                               install what is missing, build, run the engine
#   ./dev.sh test               install what is missing, build, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"
build_dir=${ENGINE_BUILD_DIR:-build}
jobs=$(nproc)

configure_and_build() {
  tools/setup.sh
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" -j "$jobs" "$@"
}

case "${1:-}" in
  run)
    shift
    configure_and_build --target engine
    exec "$build_dir/app/engine" "$@"
    ;;
  test)
    configure_and_build
    ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 600
    ;;
  *)
    echo "usage: $0 run [--frames N] [--profile DIR] [script.lua] | test" >&2
    exit 2
    ;;
esac
