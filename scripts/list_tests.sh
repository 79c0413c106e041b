#!/usr/bin/env bash
# Prints the name of every test a tree runs, sorted: the ctest names, with a
# test program run whole ("<folder>.all") expanded to the GoogleTest tests in
# it, named as a test per process would be ("<folder>.Suite.Test").
#   scripts/list_tests.sh PRESET
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:?a preset}"
cd "$root"
ctest --preset "$preset" -N | sed -n 's/^ *Test *#[0-9]*: //p' | while read -r name; do
  case "$name" in
    *.all)
      folder="${name%.all}"
      program="$(find "build/$preset" -maxdepth 2 -type f -name "test_$folder" | head -1)"
      VELMORA_TEST=1 "$program" --gtest_list_tests |
        awk -v prefix="$folder." '/^[^ ]/ { suite = $1 }
          /^  / { name = $1
                  # ctest names a disabled test "Name (Disabled)".
                  if (sub(/^DISABLED_/, "", name)) name = name " (Disabled)"
                  print prefix suite name }'
      ;;
    *) echo "$name" ;;
  esac
done | sort
