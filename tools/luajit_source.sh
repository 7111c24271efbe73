#!/usr/bin/env bash
# Makes sure LuaJIT's Debian source package is unpacked in the dependency cache (a folder outside
# the clone, kept between builds and clones) and prints the path of the unpacked tree.
#
# The package comes through apt itself: source entries are derived from the machine's own apt
# sources (each binary entry read as a source entry) into a private apt configuration under the
# cache, so the machine's apt state is not touched. apt checks the index signatures and the
# files' checksums; dpkg-source checks them again while unpacking and applies Debian's patches.
set -euo pipefail

cache=${ENGINE_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/cricket-engine}
root=$cache/luajit
link=$root/source
if [ -f "$link/src/luajit.h" ] && [ -f "$link/.engine-unpacked" ]; then
  readlink -f "$link"
  exit 0
fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    echo "luajit_source: '$tool' is needed to fetch LuaJIT's source package (install dpkg-dev)" >&2
    exit 1
  fi
done

mkdir -p "$root"
# One fetch at a time: a second caller waits, then finds the tree.
exec 9>"$root/.lock"
flock 9
if [ -f "$link/src/luajit.h" ] && [ -f "$link/.engine-unpacked" ]; then
  readlink -f "$link"
  exit 0
fi

apt_dir=$root/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

# One-line sources: "deb [options] uri suite components" becomes "deb-src ...".
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f"
  done
} >"$apt_dir/sources.list"

# deb822 sources: every stanza whose Types include "deb" is copied with Types set to deb-src.
n=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  awk '
    function flush() {
      if (stanza != "" && has_deb) printf "%s\n", stanza
      stanza = ""; has_deb = 0
    }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ {
      for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1
      stanza = stanza "Types: deb-src\n"
      next
    }
    { stanza = stanza $0 "\n" }
    END { flush() }
  ' "$f" >"$apt_dir/sources.list.d/derived-$n.sources"
done

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)"
  -o "Debug::NoLocking=true"
)

echo "luajit_source: fetching LuaJIT's source package into $root" >&2
apt-get "${apt_opts[@]}" -qq update >&2
work=$root/fetch.$$
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" -qq source --only-source luajit >&2)

tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'luajit-*' | head -n 1)
if [ -z "$tree" ] || [ ! -f "$tree/src/luajit.h" ]; then
  echo "luajit_source: the source package did not unpack to a LuaJIT tree" >&2
  exit 1
fi
touch "$tree/.engine-unpacked"
final=$root/$(basename "$tree")
rm -rf "$final"
mv "$tree" "$final"
mv "$work"/*.dsc "$work"/*.tar.* "$root"/ 2>/dev/null || true
rm -rf "$work" "$apt_dir"
ln -sfn "$(basename "$final")" "$link"
readlink -f "$link"
