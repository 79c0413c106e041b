#!/usr/bin/env bash
# Installs the Debian packages of deps/apt.txt that are missing, then
# configures and builds the given CMake preset (default: "default").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-default}"
shift || true

mapfile -t wanted < <(grep -v '^\s*#' "$root/deps/apt.txt" | sed '/^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

cd "$root"
# The music-font source (npm, pinned in deps/); fetched once, then offline.
if [ ! -f deps/node_modules/@vexflow-fonts/bravura/bravura.otf ]; then
  (cd deps && npm ci --no-audit --no-fund)
fi
# Every tree builds with clang. A tree configured before with another
# compiler is configured afresh: CMake would otherwise drop the cache on the
# change of compiler and lose the preset's build type and options with it.
cache="build/$preset/CMakeCache.txt"
fresh=()
if [ -f "$cache" ] && { ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$cache" ||
                        grep -q '^CMAKE_BUILD_TYPE:STRING=$' "$cache"; }; then
  fresh=(--fresh)
fi
cmake --preset "$preset" "${fresh[@]}" >/dev/null
cmake --build --preset "$preset" "$@"
