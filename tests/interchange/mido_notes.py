#!/usr/bin/python3
"""Prints the notes of a Standard MIDI File as python3-mido reads them, one a
line: start and length in milliseconds (tempo changes applied), channel and
key, in order of start."""
import sys

import mido


def main():
    now = 0.0
    sounding = {}
    notes = []
    for message in mido.MidiFile(sys.argv[1]):
        now += message.time
        if message.type not in ("note_on", "note_off"):
            continue
        key = (message.channel, message.note)
        if message.type == "note_on" and message.velocity > 0:
            sounding.setdefault(key, []).append(now)
        elif sounding.get(key):
            start = sounding[key].pop(0)
            notes.append((round(start * 1000), round((now - start) * 1000), message.channel, message.note))
    for start, length, channel, key in sorted(notes):
        print(start, length, channel, key)


if __name__ == "__main__":
    main()
