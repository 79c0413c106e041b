#!/usr/bin/env bash
# Builds the program and starts it on the bundled sample score.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" default
sample="$root/samples/Prelude.vl"
args=()
if [ -f "$sample" ]; then args+=("$sample"); fi
exec "$root/build/default/bin/Velmorax" "${args[@]}" "$@"
