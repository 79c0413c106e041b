#!/usr/bin/env python3
"""Builds one of the program's symbol-charset TrueType music fonts from
Bravura and a code table (resources/fonts/*.tsv).

Byte c of text in the font selects the glyph of table row c, through a (3,0)
cmap that maps both U+F000+c and c. The em is four staff spaces, as in the
source; the output has 2048 units per em, so one layout unit (1/128 staff
space) is four font units.
"""
import argparse
import json
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

UPEM = 2048
SPACE = UPEM / 4  # font units per staff space
LAYOUT = UPEM / 512  # font units per layout unit
SOURCE_SPACE = 250.0  # the source has 1000 units per em
SCALE = SPACE / SOURCE_SPACE
COMPONENT_GAP = 0.2 * SPACE  # between the components of a composed glyph
# The brace halves are drawn with a font whose average width the program sets;
# this average makes a brace about one staff space wide at the program's width.
BRACE_WIDTH = 150
AVERAGE_WIDTH = 475
FONT_DATE = 3_848_601_600  # 2025-12-14, seconds since 1904


class TableError(Exception):
    pass


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        header = None
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            if len(cells) != len(header):
                raise TableError(f"{path}:{number}: {len(cells)} cells, expected {len(header)}")
            row = dict(zip(header, cells))
            code = int(row["code"])
            if not 32 < code < 256:
                raise TableError(f"{path}:{number}: code {code} outside 33-255")
            if any(r["code"] == code for r in rows):
                raise TableError(f"{path}:{number}: code {code} listed twice")
            row["code"] = code
            row["line"] = number
            rows.append(row)
    return rows


def parse_adjust(text):
    values = {}
    for item in filter(None, (s.strip() for s in text.split(";"))):
        key, _, value = item.partition("=")
        values[key] = float(value) if value else True
    return values


def transformed(recording, matrix):
    out = RecordingPen()
    recording.replay(TransformPen(out, matrix))
    return out


def bounds(recording):
    pen = BoundsPen(None)
    recording.replay(pen)
    return pen.bounds


class Source:
    def __init__(self, font_path, metadata_path):
        self.font = TTFont(font_path)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()
        with open(metadata_path, encoding="utf-8") as f:
            self.boxes = json.load(f)["glyphBBoxes"]

    def glyph(self, name, codepoint):
        """The glyph at the code point, checked against the metadata box of
        the name so that a wrong name or code point fails the build."""
        glyph_name = self.cmap.get(codepoint)
        if glyph_name is None:
            raise TableError(f"{name}: U+{codepoint:04X} is not in the source font")
        box = self.boxes.get(name)
        if box is None:
            raise TableError(f"{name}: no such glyph name in the source metadata")
        recording = RecordingPen()
        self.glyphs[glyph_name].draw(recording)
        actual = bounds(recording)
        expected = (box["bBoxSW"][0], box["bBoxSW"][1], box["bBoxNE"][0], box["bBoxNE"][1])
        if actual is None or any(abs(a - e * SOURCE_SPACE) > 3 for a, e in zip(actual, expected)):
            raise TableError(f"{name}: U+{codepoint:04X} does not hold that glyph")
        return recording, self.glyphs[glyph_name].width


def brace_upper():
    w, h, t = BRACE_WIDTH, UPEM / 3, 0.5 * BRACE_WIDTH
    pen = RecordingPen()
    pen.moveTo((0, 0))
    pen.curveTo((0.45 * w, 0.02 * h), (0.5 * w - 0.2 * t, 0.3 * h), (0.5 * w, 0.5 * h))
    pen.curveTo((0.5 * w + 0.1 * t, 0.75 * h), (0.62 * w, 0.96 * h), (w, h))
    pen.curveTo((0.72 * w + t, 0.94 * h), (0.5 * w + t, 0.78 * h), (0.5 * w + t, 0.5 * h))
    pen.curveTo((0.5 * w + 0.7 * t, 0.22 * h), (0.5 * w, 0.04 * h), (0, 0))
    pen.closePath()
    # Drawn clockwise above; outer contours run counter-clockwise in the source's convention.
    out = RecordingPen()
    pen.replay(ReverseContourPen(out))
    return out, w


def mirrored(recording):
    flipped = transformed(recording, (1, 0, 0, -1, 0, 0))
    out = RecordingPen()
    flipped.replay(ReverseContourPen(out))
    return out


def tie_above():
    w, h, t = 2 * SPACE, 0.5 * SPACE, 0.14 * SPACE
    pen = RecordingPen()
    pen.moveTo((0, 0))
    pen.qCurveTo((w / 2, 2 * h - 2 * t), (w, 0))
    pen.qCurveTo((w / 2, 2 * h), (0, 0))
    pen.closePath()
    return pen, w


def polygon(points):
    pen = RecordingPen()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen


def glissando():
    w, h, t = 2 * SPACE, SPACE, 0.16 * SPACE
    return polygon([(0, 0), (t, 0), (w, h - t), (w, h), (w - t, h), (0, t)]), w


def bracket_segment():
    return polygon([(0, 0), (0.5 * SPACE, 0), (0.5 * SPACE, UPEM), (0, UPEM)]), 0.5 * SPACE


CUSTOM = {
    "braceUpper": brace_upper,
    "braceLower": lambda: (mirrored(brace_upper()[0]), BRACE_WIDTH),
    "tieAbove": tie_above,
    "tieBelow": lambda: (mirrored(tie_above()[0]), tie_above()[1]),
    "glissando": glissando,
    "bracketSegment": bracket_segment,
}


def build_row(source, row):
    name = row["source"]
    if name.startswith("custom:"):
        maker = CUSTOM.get(name[len("custom:"):])
        if maker is None:
            raise TableError(f"line {row['line']}: unknown custom glyph {name}")
        recording, advance = maker()
    else:
        names = name.split("+")
        codepoints = row["codepoint"].split("+")
        if len(names) != len(codepoints):
            raise TableError(f"line {row['line']}: {len(names)} names but {len(codepoints)} code points")
        recording = RecordingPen()
        x = 0.0
        for i, (component, cp) in enumerate(zip(names, codepoints)):
            if i:
                x += COMPONENT_GAP
            glyph, width = source.glyph(component, int(cp, 16))
            transformed(glyph, (SCALE, 0, 0, SCALE, x, 0)).replay(recording)
            x += width * SCALE
        advance = x
    adjust = parse_adjust(row["adjust"])
    s = adjust.get("s", 1.0)
    sx = adjust.get("sx", 1.0) * s
    dx = adjust.get("dx", 0.0) * SPACE
    dy = adjust.get("dy", 0.0) * SPACE
    recording = transformed(recording, (sx, 0, 0, s, dx, dy))
    advance = advance * sx + dx
    box = bounds(recording)
    if box is None:
        raise TableError(f"line {row['line']}: code {row['code']} has an empty glyph")
    if "fit" in adjust:
        width = adjust["fit"] * LAYOUT
        factor = width / (box[2] - box[0])
        recording = transformed(recording, (factor, 0, 0, 1, -box[0] * factor, 0))
        advance = width
    elif "lsb0" in adjust:
        recording = transformed(recording, (1, 0, 0, 1, -box[0], 0))
        advance = box[2] - box[0]
    return recording, round(advance)


def tt_glyph(recording):
    pen = TTGlyphPen(None)
    # The source draws cubic curves counter-clockwise; TrueType wants
    # quadratic curves clockwise.
    recording.replay(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
    return pen.glyph()


def notdef():
    outer = polygon([(0, 0), (SPACE, 0), (SPACE, 2 * SPACE), (0, 2 * SPACE)])
    inner = RecordingPen()
    polygon([(40, 40), (SPACE - 40, 40), (SPACE - 40, 2 * SPACE - 40), (40, 2 * SPACE - 40)]).replay(
        ReverseContourPen(inner))
    both = RecordingPen()
    outer.replay(both)
    inner.replay(both)
    return both


def build(args):
    source = Source(args.source, args.metadata)
    rows = read_table(args.table)
    order = [".notdef", "space"]
    glyphs = {".notdef": tt_glyph(notdef()), "space": TTGlyphPen(None).glyph()}
    advances = {".notdef": round(SPACE), "space": round(SPACE)}
    mapping = {0x20: "space", 0xF020: "space"}
    errors = []
    for row in rows:
        try:
            recording, advance = build_row(source, row)
        except TableError as e:
            errors.append(f"{args.table}: {e}")
            continue
        glyph_name = f"c{row['code']:03d}"
        order.append(glyph_name)
        glyphs[glyph_name] = tt_glyph(recording)
        advances[glyph_name] = advance
        mapping[row["code"]] = glyph_name
        mapping[0xF000 + row["code"]] = glyph_name
    if errors:
        raise TableError("\n".join(errors))

    metrics = {}
    y_max, y_min = 0, 0
    for glyph_name in order:
        g = glyphs[glyph_name]
        g.recalcBounds(None)
        if g.numberOfContours:
            y_max, y_min = max(y_max, g.yMax), min(y_min, g.yMin)
            metrics[glyph_name] = (advances[glyph_name], g.xMin)
        else:
            metrics[glyph_name] = (advances[glyph_name], 0)

    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=y_max, descent=y_min, lineGap=0)
    family = args.family
    fb.setupNameTable({
        "copyright": "Glyphs from Bravura, Copyright (c) 2019, Steinberg Media Technologies GmbH. "
                     "Modified by the Velmora project.",
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"Velmora: {family} Regular",
        "fullName": f"{family} Regular",
        "psName": f"{family}-Regular",
        "version": "Version 1.000",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(
        version=4,
        xAvgCharWidth=AVERAGE_WIDTH,
        usWeightClass=400,
        usWidthClass=5,
        fsType=0,
        fsSelection=0x40,
        achVendID="VLMR",
        sTypoAscender=y_max,
        sTypoDescender=y_min,
        sTypoLineGap=0,
        usWinAscent=y_max,
        usWinDescent=-y_min,
        ulUnicodeRange1=0,
        ulCodePageRange1=1 << 31,
        ulCodePageRange2=0,
        sxHeight=round(SPACE),
        sCapHeight=UPEM,
        usDefaultChar=0,
        usBreakChar=0x20,
        usMaxContext=0,
        yStrikeoutSize=round(0.16 * SPACE),
        yStrikeoutPosition=round(2 * SPACE),
    )
    fb.setupPost(keepGlyphNames=True, underlinePosition=-round(0.5 * SPACE), underlineThickness=round(0.16 * SPACE))
    # A fixed date keeps the output the same from build to build.
    fb.setupHead(unitsPerEm=UPEM, flags=0x0003, created=FONT_DATE, modified=FONT_DATE)

    symbol = cmap_format_4(4)
    symbol.platformID = 3
    symbol.platEncID = 0
    symbol.language = 0
    symbol.cmap = mapping
    fb.font["cmap"].tableVersion = 0
    fb.font["cmap"].tables = [symbol]
    fb.font.recalcBBoxes = True
    fb.font.recalcTimestamp = False
    fb.save(args.output)

    # Read back: the average width must survive, every code must have ink.
    check = TTFont(args.output)
    if check["OS/2"].xAvgCharWidth != AVERAGE_WIDTH:
        check["OS/2"].xAvgCharWidth = AVERAGE_WIDTH
        check.save(args.output)
    glyf = check["glyf"]
    for row in rows:
        if glyf[f"c{row['code']:03d}"].numberOfContours <= 0:
            raise TableError(f"code {row['code']} has no outline")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the source font (OTF)")
    parser.add_argument("--metadata", required=True, help="the source font's metadata JSON")
    parser.add_argument("--table", required=True, help="the code table (TSV)")
    parser.add_argument("--family", required=True, help="family name of the output")
    parser.add_argument("--output", required=True, help="the TrueType file to write")
    args = parser.parse_args()
    try:
        build(args)
    except (TableError, OSError, ValueError, KeyError) as e:
        print(f"build_music_font: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
