#!/usr/bin/env bash
# Shows that no result depends on the fonts the machine happens to have: an
# extra font covering Latin and kana is put on fontconfig's default path (the
# user's font folder), then every test that may draw or measure text (the page
# goldens included) must pass as before, the program's images must draw the
# same, and the program must paint the sample's first page exactly as it did
# without that font. The tests labelled "no-fonts" are left out: they are
# those of the folders whose tests never start the font engine (their test
# programs fail any test that does), so no installed font can reach them.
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

ctest --preset default -j "$jobs" --label-exclude no-fonts --no-tests=error
# The program's images are drawn at build time: drawn again now, they must
# come out the same.
mkdir -p "$work/images"
ASAN_OPTIONS=detect_leaks=0 FONTCONFIG_FILE="$build/fontconfig/fonts.conf" \
  "$build/tools/draw_resource_images" "$work/images" "$build/fonts/Tremola.ttf"
for image in "$build"/generated/images/*.png; do
  if ! cmp -s "$image" "$work/images/$(basename "$image")"; then
    echo "check_fonts: the image $(basename "$image") changed when another font was installed" >&2
    exit 1
  fi
done
"$build/bin/Velmorax" samples/Prelude.vl --page 1 --png "$work/with.png" >/dev/null
if ! cmp -s "$work/without.png" "$work/with.png"; then
  echo "check_fonts: the sample's first page changed when another font was installed" >&2
  exit 1
fi
echo "check_fonts: results and pages unchanged with an extra font installed"
