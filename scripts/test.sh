#!/usr/bin/env bash
# Builds and runs every test of the given preset (default: "default").
# VELMORA_JOBS sets the build and test parallelism (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-default}"
jobs="${VELMORA_JOBS:-$(nproc)}"
"$root/scripts/setup.sh" "$preset" -j "$jobs"
cd "$root"
ctest --preset "$preset" -j "$jobs"
