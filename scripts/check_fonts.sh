#!/usr/bin/env bash
# Shows that no result depends on the fonts the machine happens to have: an
# extra font covering Latin and kana is put on fontconfig's default path (the
# user's font folder), then every test that may draw or measure text (the page
# goldens included) must pass as before, the program's images must draw the
# same, and the program must paint the sample's first page exactly as it did
# without that font.
#   scripts/check_fonts.sh           reruns tests of the normal tree, whose
#                                    last run (scripts/test.sh) was without
#                                    the font
#   scripts/check_fonts.sh sanitize  builds the sanitizer tree and runs every
#                                    one of its tests with the font installed
#                                    (what CI does: the normal tree's run is
#                                    the one without it, so no test runs a
#                                    third time)
# In the normal tree, the tests labelled "no-fonts" are left out: they are
# those of the folders whose tests never start the font engine (their test
# programs fail any test that does), so no installed font can reach them.
# So are the tests that the last run of scripts/test.sh recorded as having
# reached no font (they neither started the font engine nor ran another
# program), as long as nothing was built since; every other test is rerun.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMORA_JOBS:-$(nproc)}"
preset="${1:-default}"
build="$root/build/default"
cd "$root"
"$root/scripts/setup.sh" default -j "$jobs" --target velmora_check_font Velmorax
# The other tree is built before the font goes in (and before the cache
# folder moves, which would move the compiler cache with it).
if [ "$preset" != default ]; then
  "$root/scripts/setup.sh" "$preset" -j "$jobs"
fi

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

if [ "$preset" = default ]; then
  # The tests to rerun, by number: all but the "no-fonts" ones and those
  # recorded as reaching no font.
  record="$build/Testing/FontUse.txt"
  if [ -s "$record" ] && [ -z "$(find "$build" -maxdepth 2 -type f \( -perm -u+x -o -name '*.so' \) \
                                   -newer "$record" -print -quit)" ]; then
    cp "$record" "$work/record"
  else
    echo "check_fonts: no record of the tests' font use newer than the build: every test is rerun"
    : >"$work/record"
  fi
  ctest --preset default -N -L no-fonts | sed -n 's/^ *Test *#[0-9]*: //p' >"$work/no-fonts"
  ctest --preset default -N | sed -n 's/^ *Test *#\([0-9]*\): /\1\t/p' >"$work/all"
  awk -F '\t' -v record="$work/record" -v nofonts="$work/no-fonts" '
    BEGIN {
      while ((getline line < nofonts) > 0) skip[line] = 1
      while ((getline line < record) > 0) {
        split(line, field, "\t")
        if (field[2] == "fonts") uses[field[1]] = 1
        else if (field[2] == "none") free[field[1]] = 1
      }
    }
    !($2 in skip) && (($2 in uses) || !($2 in free)) { print $1 }' "$work/all" >"$work/rerun"
  echo "check_fonts: $(wc -l <"$work/rerun") of $(wc -l <"$work/all") tests may reach a font and are rerun"
  # As in scripts/test.sh, twice as many tests as cores at once.
  ctest --preset default -j "$((jobs * 2))" -I "0,0,0,$(paste -sd, "$work/rerun")" --no-tests=error
else
  # Every test of that tree, the "no-fonts" ones too.
  "$root/scripts/test.sh" "$preset"
fi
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
