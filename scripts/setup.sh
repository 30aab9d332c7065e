#!/usr/bin/env bash
# Installs what this machine lacks (Debian packages, Node.js), fetches and converts the
# networks, then configures and builds one build tree.
#   scripts/setup.sh BUILD_DIR [extra CMake arguments...]
# QUILLMATTE_TARGET, when set, builds only those targets (names separated by spaces).
# Idempotent: with everything in place it only runs the (incremental) build.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: scripts/setup.sh BUILD_DIR [cmake args...]}
shift

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
while read -r package; do
  case "$package" in ''|'#'*) continue ;; esac
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done < deps/apt-packages.txt
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -x scripts/models.sh ]; then
  scripts/models.sh
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so that clones and worktrees share one cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
read -r -a targets <<<"${QUILLMATTE_TARGET:-}"
cmake -S . -B "$build_dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
