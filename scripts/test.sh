#!/usr/bin/env bash
# Builds and runs every test of the given preset (default: "default").
# VELMORA_JOBS sets the build and test parallelism (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-default}"
jobs="${VELMORA_JOBS:-$(nproc)}"
"$root/scripts/setup.sh" "$preset" -j "$jobs"
cd "$root"
# Each test records whether it may have reached an installed font: the font
# check (scripts/check_fonts.sh) reruns only those.
record="$root/build/$preset/Testing/FontUse.txt"
mkdir -p "$(dirname "$record")"
: >"$record"
VELMORA_FONT_USE_RECORD="$record" ctest --preset "$preset" -j "$jobs"
