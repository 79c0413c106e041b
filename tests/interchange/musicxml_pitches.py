#!/usr/bin/env python3
"""An independent reading of a MusicXML file: the pitch of every note.

Prints one line per note: staff (from 1, over all parts in order), measure
(from 1), onset in ticks from the measure's start (a whole note is 4096)
and the MIDI key of step, alter and octave. An unpitched note plays its
instrument's "midi-unpitched" key (the part's only instrument when the note
names none), else the pitch of the step it is displayed on. Grace notes and
rests are left out.
"""
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def measures_by_part(root):
    tag = root.tag.split("}")[-1]
    parts = [sp.get("id") for sp in root.iter("score-part")]
    if tag == "score-timewise":
        out = {p: [] for p in parts}
        for measure in root.findall("measure"):
            for part in measure.findall("part"):
                out.setdefault(part.get("id"), []).append(part)
        return parts, out
    out = {}
    for part in root.findall("part"):
        out[part.get("id")] = part.findall("measure")
    return parts, out


def staves_of(measures):
    count = 1
    for m in measures:
        for s in m.iter("staves"):
            count = max(count, int(s.text))
    return count


def text_number(element, name, default):
    found = element.find(name)
    if found is None or found.text is None:
        return default
    try:
        return Fraction(found.text.strip())
    except ValueError:
        return default


def unpitched_keys(root):
    keys = {}
    for sp in root.iter("score-part"):
        found = {}
        for mi in sp.iter("midi-instrument"):
            value = mi.findtext("midi-unpitched")
            if value is not None and 1 <= int(value) <= 128:
                found[mi.get("id")] = int(value) - 1
        keys[sp.get("id")] = found
    return keys


def pitch_key(step, octave, alter):
    # A microtone sounds at the semitone toward the natural.
    return (int(octave) + 1) * 12 + STEPS[step.strip()] + int(float(alter or 0))


def main(path):
    root = ET.parse(path).getroot()
    parts, measures = measures_by_part(root)
    instruments = unpitched_keys(root)
    first_staff = 1
    for pid in parts:
        part_measures = measures.get(pid, [])
        staves = staves_of(part_measures)
        divisions = Fraction(1)
        for number, measure in enumerate(part_measures, start=1):
            position = Fraction(0)
            onset = Fraction(0)
            for e in measure:
                if e.tag == "attributes":
                    divisions = text_number(e, "divisions", divisions) or divisions
                elif e.tag in ("backup", "forward"):
                    amount = text_number(e, "duration", Fraction(0)) * 1024 / divisions
                    position += amount if e.tag == "forward" else -amount
                    position = max(position, Fraction(0))
                elif e.tag == "note":
                    if e.find("grace") is not None:
                        continue
                    length = text_number(e, "duration", Fraction(0)) * 1024 / divisions
                    if e.find("chord") is None:
                        onset = position
                        position += length
                    if e.find("rest") is not None:
                        continue
                    pitch = e.find("pitch")
                    unpitched = e.find("unpitched")
                    key = -1
                    if pitch is not None:
                        key = pitch_key(pitch.findtext("step"), pitch.findtext("octave"),
                                        pitch.findtext("alter"))
                    elif unpitched is not None:
                        own = instruments.get(pid, {})
                        named = e.find("instrument")
                        if named is not None and named.get("id") in own:
                            key = own[named.get("id")]
                        elif named is None and len(own) == 1:
                            key = next(iter(own.values()))
                        elif unpitched.findtext("display-step"):
                            key = pitch_key(unpitched.findtext("display-step"),
                                            unpitched.findtext("display-octave"), 0)
                    staff = int(e.findtext("staff") or 1)
                    print(first_staff + staff - 1, number, round(onset), key)
        first_staff += staves


if __name__ == "__main__":
    main(sys.argv[1])
