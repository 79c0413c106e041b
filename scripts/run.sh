#!/usr/bin/env bash
# Builds the program (nothing else: no tests, benchmarks or fuzz targets) and
# starts it: on the score named on the command line, or on the bundled sample
# when none is named.
#   ./scripts/run.sh                       the sample
#   ./scripts/run.sh other.vl              that score
#   ./scripts/run.sh --page 1 --png p.png  the sample's first page as a picture
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" default --target Velmorax >&2

# A score is any argument that is not an option or an option's value.
has_score=0
expect_value=0
for arg in "$@"; do
  if ((expect_value)); then
    expect_value=0
    continue
  fi
  case "$arg" in
    --page | --png | --zoom) expect_value=1 ;;
    -*) ;;
    *) has_score=1 ;;
  esac
done

args=()
sample="$root/samples/Prelude.vl"
if ((!has_score)) && [ -f "$sample" ]; then args+=("$sample"); fi
exec "$root/build/default/bin/Velmorax" "${args[@]}" "$@"
