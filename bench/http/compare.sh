#!/usr/bin/env bash
# The engine's HTTP client against the curl tool, whole processes in paired alternating runs
# (farm-bench): each fetches the same file from the same local server the same number of times,
# one request after the other in one process.
#   bench/http/compare.sh [build folder] [requests] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
requests=${2:-200}
runs=${3:-10}
client=$build/bench/bench_http_client_fetch
for tool in "$client" curl farm-bench python3; do
  command -v "$tool" >/dev/null || { echo "compare: $tool is missing" >&2; exit 1; }
done

root=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$root"' EXIT
head -c 16384 /dev/urandom >"$root/page.bin"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root" >/dev/null 2>&1 &
server=$!
url=http://127.0.0.1:$port/page.bin
for _ in $(seq 50); do curl -sf -o /dev/null "$url" && break; sleep 0.1; done

urls=()
for _ in $(seq "$requests"); do urls+=(-o /dev/null "$url"); done
farm-bench -n "$runs" --vs "curl -sf ${urls[*]}" -- "$client" "$url" "$requests"
