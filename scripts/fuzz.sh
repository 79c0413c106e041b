#!/usr/bin/env bash
# Runs each file reader's libFuzzer target for the given number of seconds
# (default 60) on its seed corpus, tests/fuzz/corpus/<target>/. The targets
# are built in the sanitizer tree (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), the same tree the sanitizer tests run in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
jobs="${VELMORA_JOBS:-$(nproc)}"
"$root/scripts/setup.sh" sanitize -j "$jobs" --target velmora_fuzz_targets
build="$root/build/sanitize"
cd "$root"
shopt -s nullglob
for src in "$root"/tests/fuzz/*.cc; do
  name="$(basename "$src" .cc)"
  work="$(mktemp -d)"
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then
    cp "$root/tests/fuzz/corpus/$name"/* "$work"/
  fi
  echo "fuzz_$name: ${seconds}s"
  "$build/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$work"
  rm -rf "$work"
done
