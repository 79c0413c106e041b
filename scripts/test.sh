#!/usr/bin/env bash
# Builds and runs every test of the given preset (default: "default").
# VELMORA_JOBS sets the build and test parallelism (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-default}"
jobs="${VELMORA_JOBS:-$(nproc)}"
# Includes point down the layers (tools/layers.txt).
python3 "$root/tools/check_layers.py"
"$root/scripts/setup.sh" "$preset" -j "$jobs"
cd "$root"
# Each test records whether it may have reached an installed font: the font
# check (scripts/check_fonts.sh) reruns only those.
record="$root/build/$preset/Testing/FontUse.txt"
mkdir -p "$(dirname "$record")"
: >"$record"
# Twice as many tests as cores run at once: the screen tests spend much of
# their time waiting for the program and the display, and the cores would
# stand idle meanwhile.
VELMORA_FONT_USE_RECORD="$record" ctest --preset "$preset" -j "$((jobs * 2))"
