#!/usr/bin/python3
"""Writes a Standard MIDI File with python3-mido: a master track with tempo,
time signature and a long name, and a track of channel messages under running
status, a system-exclusive message and a pitch bend."""
import sys

import mido


def main():
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    master = mido.MidiTrack()
    master.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    master.append(mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0))
    master.append(mido.MetaMessage("track_name", name="Long " * 80, time=0))
    master.append(mido.MetaMessage("end_of_track", time=1920))
    notes = mido.MidiTrack()
    notes.append(mido.Message("program_change", channel=2, program=40, time=0))
    for i, key in enumerate([60, 62, 64, 65, 67]):
        notes.append(mido.Message("note_on", channel=2, note=key, velocity=90, time=0 if i == 0 else 240))
        notes.append(mido.Message("note_on", channel=2, note=key, velocity=0, time=200))
    notes.append(mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01], time=10))
    notes.append(mido.Message("pitchwheel", channel=2, pitch=-2000, time=0))
    notes.append(mido.Message("control_change", channel=2, control=64, value=127, time=16383))
    mid.tracks += [master, notes]
    mid.save(sys.argv[1])


if __name__ == "__main__":
    main()
