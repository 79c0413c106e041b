#!/usr/bin/env python3
"""Writes a font that covers Latin and kana with box glyphs of odd widths.

The CI puts it on fontconfig's default path to show that no text or layout
result changes when another font that could show the program's texts is
installed: every glyph of it is wider than any real face's, so a text drawn or
measured with it would not go unnoticed.
"""
import argparse

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000
ADVANCE = 1700


def box(width):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((width - 50, 700))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--family", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    codes = list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x3041, 0x3100))
    names = [".notdef"] + ["u%04X" % c for c in codes]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: "u%04X" % c for c in codes})
    glyphs = {name: box(ADVANCE) for name in names}
    glyphs["u0020"] = TTGlyphPen(None).glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (ADVANCE, 50) for name in names})
    fb.setupHorizontalHeader(ascent=900, descent=-300)
    fb.setupNameTable({"familyName": args.family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-300, usWinAscent=900, usWinDescent=300,
                ulCodePageRange1=(1 << 0) | (1 << 17))
    fb.setupPost()
    fb.save(args.output)


if __name__ == "__main__":
    main()
