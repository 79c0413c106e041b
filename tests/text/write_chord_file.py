#!/usr/bin/env python3
"""Writes a small chord definition file byte by byte from its documented
layout, independently of the program: a 138-byte header, 22-byte diagrams
and 18-byte chord types, little-endian."""
import argparse
import struct


def logfont(height, weight, charset, face):
    return (struct.pack("<5i8B", height, 0, 0, 0, weight, 0, 0, 0, charset, 0, 0, 0, 0)
            + face.encode("ascii").ljust(32, b"\0"))


def header(diagrams, types):
    names = [b"D", b"G", b"c", b"f", b"a'", b""]
    out = b"VLCHORDS\0" + bytes([1])
    out += struct.pack("<3h", diagrams, types, 6)
    # reserved, first sounding string, strings, frets, numbers on the
    # left, string names shown, unused, fingering shown
    out += bytes([0, 2, 5, 5, 1, 1, 0, 1])
    out += b"".join(n.ljust(3, b"\0") for n in names)
    font = logfont(-192, 400, 0, "Liberation Serif")
    font += b"Chord Names".ljust(32, b"\0")
    font += bytes([0, 6, 0, 0])
    out += font
    assert len(out) == 138, len(out)
    return out


def diagram(chord_type, root, frets, fingers, first_fret, barres):
    out = bytes([chord_type, root]) + bytes(frets) + bytes(fingers)
    out += bytes([first_fret, len(barres)])
    padded = barres + [(0, 0, 0)] * (2 - len(barres))
    out += bytes([b[0] for b in padded]) + bytes([b[1] for b in padded])
    out += bytes([b[2] for b in padded])
    assert len(out) == 22
    return out


def chord_type(number, flags, name):
    return bytes([number, flags]) + name.encode("ascii").ljust(16, b"\0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    builtin = [" ", "m", "+5", "7", "maj7", "m7", "dim7", "7+5", "6", "9",
               "(sus4)", "7(sus 4)", "m6", "(add2)", "m7-5", "9-5"]
    types = [chord_type(i, 0, n.strip()) for i, n in enumerate(builtin)]
    types.append(chord_type(16, 0, "7[alt]"))
    diagrams = [
        # C major (type 0, root 0) on five strings, fifth fret up.
        diagram(0, 0, [3, 2, 0, 1, 0, 7], [3, 2, 0, 1, 0, 0], 5, []),
        # G (type 0, root 7) with a barre over strings 1-5 at fret line 1.
        diagram(0, 7, [1, 3, 3, 2, 1, 7], [1, 3, 4, 2, 1, 0], 3, [(1, 1, 5)]),
        # The user type 16 on C.
        diagram(16, 0, [6, 3, 2, 3, 4, 7], [0, 2, 1, 3, 4, 0], 1, []),
    ]
    with open(args.output, "wb") as out:
        out.write(header(len(diagrams), len(types)))
        out.write(b"".join(diagrams))
        out.write(b"".join(types))


if __name__ == "__main__":
    main()
