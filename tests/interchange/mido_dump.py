#!/usr/bin/python3
"""Prints a Standard MIDI File as python3-mido reads it: the header, then one
line per message with its track, delta time and content."""
import sys

import mido


def main():
    mid = mido.MidiFile(sys.argv[1])
    print(f"type {mid.type} ticks {mid.ticks_per_beat} tracks {len(mid.tracks)}")
    for number, track in enumerate(mid.tracks):
        for message in track:
            print(number, message.time, repr(message.copy(time=0)))


if __name__ == "__main__":
    main()
