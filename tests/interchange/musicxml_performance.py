#!/usr/bin/env python3
"""An independent reading of a MusicXML file: the notes it plays, in order.

Prints one line per struck note: its onset in quarter notes from the start
of the performance (a fraction "n/d") and its sounding MIDI key. The
measures play in the order the repeats, endings and jumps of the first part
give: a backward repeat goes back to the last forward repeat, else to the
measure after the last backward repeat outside an ending, else to the start,
and is taken "times" - 1 times (once by default); an ending plays on the
passes its number lists; D.C. and D.S. (from <sound> or words) jump once,
after which repeats are not taken again, To Coda goes to the coda and Fine
ends the performance. A measure lasts as long as the longest part's music
in it (its meter when it holds none). Tied continuations are not struck
again; grace notes and rests are left out; a transposing part sounds at
concert pitch.
"""
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def number(element, name, default):
    found = element.find(name)
    if found is None or found.text is None:
        return default
    try:
        return Fraction(found.text.strip())
    except ValueError:
        return default


def parts_of(root):
    return [(p.get("id"), p.findall("measure")) for p in root.findall("part")]


class Reading:
    """One part's measures: notes (offset in the measure, key, struck),
    lengths and the repeat and jump marks."""

    def __init__(self, measures):
        self.notes = []
        self.lengths = []
        self.meters = []
        self.marks = []
        divisions = Fraction(1)
        meter = Fraction(4)
        transpose = 0
        for measure in measures:
            notes = []
            position = onset = longest = Fraction(0)
            marks = {"forward": False, "backward": None, "ending": None,
                     "ending_stop": False, "jumps": set()}
            for e in measure:
                if e.tag == "attributes":
                    divisions = number(e, "divisions", divisions) or divisions
                    time = e.find("time")
                    if time is not None and time.findtext("beats"):
                        beats = sum(Fraction(b) for b in time.findtext("beats").split("+"))
                        meter = beats * 4 / Fraction(time.findtext("beat-type"))
                    t = e.find("transpose")
                    if t is not None:
                        transpose = int(number(t, "chromatic", 0)) + 12 * int(
                            number(t, "octave-change", 0))
                elif e.tag in ("backup", "forward"):
                    amount = number(e, "duration", Fraction(0)) / divisions
                    position += amount if e.tag == "forward" else -amount
                    position = max(position, Fraction(0))
                elif e.tag == "note":
                    if e.find("grace") is not None:
                        continue
                    length = number(e, "duration", Fraction(0)) / divisions
                    if e.find("chord") is None:
                        onset = position
                        position += length
                    pitch = e.find("pitch")
                    if e.find("rest") is None and pitch is not None:
                        key = ((int(pitch.findtext("octave")) + 1) * 12 +
                               STEPS[pitch.findtext("step").strip()] +
                               int(float(pitch.findtext("alter") or 0)) + transpose)
                        tied = any(t.get("type") == "stop" for t in e.findall("tie"))
                        notes.append((onset, key, not tied))
                elif e.tag == "barline":
                    repeat = e.find("repeat")
                    if repeat is not None and repeat.get("direction") == "forward":
                        marks["forward"] = True
                    if repeat is not None and repeat.get("direction") == "backward":
                        marks["backward"] = int(repeat.get("times") or 2)
                    ending = e.find("ending")
                    if ending is not None and ending.get("type") == "start":
                        marks["ending"] = {int(n) for n in
                                           ending.get("number").replace(",", " ").split()}
                    elif ending is not None:
                        marks["ending_stop"] = True
                elif e.tag == "direction":
                    for s in e.iter("sound"):
                        for jump in ("dacapo", "dalsegno", "segno", "coda", "tocoda", "fine"):
                            if s.get(jump) not in (None, "no"):
                                marks["jumps"].add(jump)
                    if e.find("direction-type/segno") is not None:
                        marks["jumps"].add("segno")
                    if e.find("direction-type/coda") is not None:
                        marks["jumps"].add("coda")
                    for w in e.iter("words"):
                        text = (w.text or "").strip().lower()
                        if text.startswith(("d.c.", "da capo")):
                            marks["jumps"].add("dacapo")
                        elif text.startswith(("d.s.", "dal segno")):
                            marks["jumps"].add("dalsegno")
                        elif text.startswith("to coda"):
                            marks["jumps"].add("tocoda")
                        elif text.rstrip(".") == "fine":
                            marks["jumps"].add("fine")
                        elif text.rstrip(".") == "coda":
                            marks["jumps"].add("coda")
                longest = max(longest, position)
            self.notes.append(notes)
            self.lengths.append(longest)
            self.meters.append(meter)
            self.marks.append(marks)


def play_order(first):
    """The measures (from 0) in the order they play, from the first part's marks."""
    marks = first.marks
    count = len(marks)
    endings = []
    current = None
    for m in range(count):
        if marks[m]["ending"] is not None:
            current = marks[m]["ending"]
        endings.append(current)
        if marks[m]["ending_stop"]:
            current = None

    def find(jump):
        return next((m for m in range(count) if jump in marks[m]["jumps"]), None)

    segno, coda = find("segno"), find("coda")
    order = []
    done = {}
    # Open sections: [first measure, pass]; the base one starts the piece or
    # follows the last backward repeat outside an ending.
    base = [0, 1]
    sections = []
    governing = {}
    playing = True
    jumped = False
    m = 0
    while m < count and len(order) < 100000:
        current = sections[-1] if sections else base
        if marks[m]["ending"] is not None:
            # An ending counts the passes of the section it was first met in.
            section = governing.setdefault(m, current)
            playing = section[1] in marks[m]["ending"]
        elif endings[m] is None:
            playing = True
        if not playing:
            m += 1
            continue
        if marks[m]["forward"] and not (sections and sections[-1][0] == m):
            sections.append([m, 1])
        order.append(m)
        j = marks[m]["jumps"]
        if "fine" in j and jumped:
            break
        if "tocoda" in j and jumped and coda is not None and coda > m:
            m = coda
            continue
        times = marks[m]["backward"]
        if times is not None:
            section = sections[-1] if sections else base
            if not jumped and done.get(m, 0) < times - 1:
                done[m] = done.get(m, 0) + 1
                for inner in list(done):
                    if section[0] <= inner < m:
                        del done[inner]
                section[1] += 1
                m = section[0]
                continue
            if sections:
                sections.pop()
            if endings[m] is None:
                base = [m + 1, 1]
        if "dacapo" in j and not jumped:
            jumped = True
            m = 0
            continue
        if "dalsegno" in j and not jumped and segno is not None:
            jumped = True
            m = segno
            continue
        m += 1
    return order


def main(path):
    root = ET.parse(path).getroot()
    readings = [Reading(measures) for _, measures in parts_of(root)]
    order = play_order(readings[0])
    at = Fraction(0)
    struck = []
    for m in order:
        length = max((r.lengths[m] for r in readings if m < len(r.lengths)), default=0)
        if length == 0:
            length = readings[0].meters[m]
        for r in readings:
            for onset, key, strike in r.notes[m] if m < len(r.notes) else []:
                if strike:
                    struck.append((at + onset, key))
        at += length
    for onset, key in sorted(struct for struct in struck):
        print(f"{onset.numerator}/{onset.denominator} {key}")


if __name__ == "__main__":
    main(sys.argv[1])
