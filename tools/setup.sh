#!/usr/bin/env bash
# Installs what the build needs on a Debian 12 machine and puts LuaJIT's source package in the
# dependency cache (tools/luajit_source.sh). As root it runs apt-get itself; otherwise it prints
# the one command to run and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ make pkg-config ccache dpkg-dev libstb-dev fonts-dejavu-core libcurl4-openssl-dev
          libjsoncpp-dev libcjson-dev libgtest-dev libgmock-dev libbenchmark-dev
          libjpeg62-turbo-dev libjpeg-turbo-progs librsvg2-dev libgmp-dev libcgal-dev
          clang libclang-rt-14-dev  # clang and its sanitizer runtimes: the checked build and the fuzz targets
          lld)  # the linker of the test, replay and benchmark programs

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

tools/luajit_source.sh >/dev/null
