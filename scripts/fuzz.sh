#!/usr/bin/env bash
# Runs the libFuzzer target of each reader of outside input (files, another
# instance's clipboard) on its seed corpus, tests/fuzz/corpus/<target>/,
# whose seeds the tests also replay. The targets are built in the sanitizer tree
# (clang, AddressSanitizer and UndefinedBehaviorSanitizer), the same tree the
# sanitizer tests run in.
#   scripts/fuzz.sh [SECONDS]   explore for SECONDS (default 60) per target,
#                               from a new random seed each time
#   scripts/fuzz.sh --runs N    N inputs per target (fewer for the slow
#                               targets below) from a fixed seed: the same
#                               inputs on every run (what CI uses, so its
#                               result does not depend on luck), each target
#                               stopped after 180 seconds if it has not done
#                               them by then: a run whose mutations reach
#                               slow (but allowed) inputs cannot hold CI up
# A failing input is written to the current folder as crash-*/leak-*/...;
# add it to the target's corpus with the fix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--runs" ]; then
  cap=(-max_total_time=180)
  limit=(-runs="${2:?--runs needs a count}" -seed=1 "${cap[@]}")
  what="${2} inputs, seed 1"
else
  limit=(-max_total_time="${1:-60}")
  what="${1:-60}s"
fi
jobs="${VELMORA_JOBS:-$(nproc)}"
"$root/scripts/setup.sh" sanitize -j "$jobs" --target velmora_fuzz_targets
build="$root/build/sanitize"
cd "$root"
shopt -s nullglob
# Inputs are shared out by cost, so that no target takes most of the time:
# the MIDI, NIFF and MusicXML imports lay out a whole score per input,
# hundreds of times slower than the readers; the score file and the
# clipboard targets build a whole document (and a view) per input, and the
# notes paste a second one to paste into; the map editor loads a whole
# map into its grid rows. Each still gets the same inputs
# from the same seed on every run.
declare -A slow_runs=([midi_import]=1000 [niff_import]=300 [musicxml_import]=300
                      [score_file_load]=100000 [clip_data_read]=100000 [clip_notes_paste]=50000
                      [map_edit_load]=100000)
# A single input that keeps an import busy this long (seconds, under the
# sanitizers) fails the run as a hang (a "timeout-" input) rather than being
# hidden by the cap on the whole run: a valid file of 66,711 notes imports in
# half a second without them.
declare -A input_timeouts=([midi_import]=20)
# The targets run side by side, as many at a time as the jobs allow (each
# target is one process on one core); each one's output is shown whole when
# it ends, and the run fails when any target found a failing input.
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
fuzz_one() {
  local name="$1"; shift
  local work
  work="$(mktemp -d)"
  mkdir "$work/corpus" "$work/here"
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then
    cp "$root/tests/fuzz/corpus/$name"/* "$work/corpus"/
  fi
  echo "fuzz_$name: $*"
  # Each target runs in an empty folder: a score naming a chord set that is
  # not found has it looked for below the current folder (and below the
  # program's), which here would be the whole source and build trees, on
  # every such input. Failing inputs still land in the project's folder.
  local status=0
  (cd "$work/here" &&
    "$build/fuzz/fuzz_$name" "$@" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$root/" "$work/corpus") || status=$?
  rm -rf "$work"
  return "$status"
}
# Shows the output of every target that has ended, in start order, and
# notes each one that failed.
running=()
failed=()
show_ended() {
  local still=()
  local name
  for name in "${running[@]}"; do
    if [ -f "$logs/$name.rc" ]; then
      cat "$logs/$name.log"
      if [ "$(cat "$logs/$name.rc")" != 0 ]; then
        echo "fuzz_$name FAILED (exit $(cat "$logs/$name.rc"))" >&2
        failed+=("$name")
      fi
    else
      still+=("$name")
    fi
  done
  running=("${still[@]}")
}
# Waits for the next target to end; a target that ended without leaving its
# status (its shell failed) counts as failed.
reap() {
  local rc=0
  local name
  wait -n || rc=$?
  if [ "$rc" = 127 ]; then
    for name in "${running[@]}"; do
      [ -f "$logs/$name.rc" ] || echo 1 >"$logs/$name.rc"
    done
  fi
  show_ended
}
# The targets that take longest start first, so that the others fill the
# cores beside them and none is left running alone at the end: the score
# file's and the pictures' may run to the cap (the pictures' when its
# mutations reach slower inputs), the MIDI import's and the clipboard's a
# minute or two.
first=(score_file_load picture_decode midi_import clip_data_read rtf_read clip_notes_paste)
names=("${first[@]}")
for src in "$root"/tests/fuzz/*.cc; do
  name="$(basename "$src" .cc)"
  [[ " ${first[*]} " == *" $name "* ]] || names+=("$name")
done
for name in "${names[@]}"; do
  run=("${limit[@]}")
  if [ "${1:-}" = "--runs" ] && [ -n "${slow_runs[$name]:-}" ] && [ "${slow_runs[$name]}" -lt "$2" ]; then
    run=(-runs="${slow_runs[$name]}" -seed=1 "${cap[@]}")
  fi
  if [ -n "${input_timeouts[$name]:-}" ]; then
    run+=(-timeout="${input_timeouts[$name]}")
  fi
  while [ "${#running[@]}" -ge "$jobs" ]; do reap; done
  { status=0; fuzz_one "$name" "${run[@]}" >"$logs/$name.log" 2>&1 || status=$?
    echo "$status" >"$logs/$name.rc"; } &
  running+=("$name")
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
if ((${#failed[@]})); then
  echo "fuzz targets that found a failing input: ${failed[*]}" >&2
  exit 1
fi
