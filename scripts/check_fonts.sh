#!/usr/bin/env bash
# Shows that no result depends on the fonts the machine happens to have: an
# extra font covering Latin and kana is put on fontconfig's default path (the
# user's font folder), then the text and layout tests (their page goldens
# included) must pass as before, and the program must paint the sample's first
# page exactly as it did without that font.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMORA_JOBS:-$(nproc)}"
build="$root/build/default"
cd "$root"
"$root/scripts/setup.sh" default -j "$jobs" --target velmora_check_font Velmorax

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
"$build/bin/Velmorax" samples/Prelude.vl --page 1 --png "$work/without.png" >/dev/null

mkdir -p "$work/data/fonts"
cp "$build/check-font/ACheckSans.ttf" "$work/data/fonts/"
export XDG_DATA_HOME="$work/data"
if ! env -u FONTCONFIG_FILE fc-list : family | grep -qx "A Check Sans"; then
  echo "check_fonts: the extra font is not on fontconfig's default path" >&2
  exit 1
fi

ctest --preset default -j "$jobs" -R '^(text|render|notes|signs|view)\.'
"$build/bin/Velmorax" samples/Prelude.vl --page 1 --png "$work/with.png" >/dev/null
if ! cmp -s "$work/without.png" "$work/with.png"; then
  echo "check_fonts: the sample's first page changed when another font was installed" >&2
  exit 1
fi
echo "check_fonts: results and pages unchanged with an extra font installed"
