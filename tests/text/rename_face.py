#!/usr/bin/python3
"""Copies a TrueType font under another family name."""
import argparse

from fontTools.ttLib import TTFont


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--family", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    font = TTFont(args.source)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 4, 16, 21):
            record.string = args.family
        elif record.nameID in (6, 20):
            record.string = args.family.replace(" ", "")
        elif record.nameID in (2, 17, 22):
            record.string = "Regular"
    font.save(args.output)


if __name__ == "__main__":
    main()
