#!/usr/bin/env python3
"""Writes a set of damaged Standard MIDI Files into a folder: a small valid
four-part hymn and copies of it damaged the ways broken files are (long
delta times, running-status faults, data bytes of 128 or more, flipped
bytes, long quantities), each of which an import must take in bounded time
(within the midi_import fuzz target's 20 s an input; `Velmorax FILE`
headless imports each of them). A few are seeds of that target
(corpus/midi_import/damaged-*.mid).
  make_damaged_midi.py FOLDER"""
import os
import random
import struct
import sys

DIVISION = 480


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track(events):
    body = b"".join(vlq(d) + e for d, e in events)
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks, fmt=1):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), DIVISION) + b"".join(tracks)


EOT = b"\xff\x2f\x00"


def hymn_events():
    """The conductor track and four voices of 16 measures of 4/4 in quarters."""
    conductor = [(0, b"\xff\x03\x05Hymn."), (0, b"\xff\x58\x04\x04\x02\x18\x08"),
                 (0, b"\xff\x51\x03\x07\xa1\x20"), (0, b"\xff\x59\x02\x00\x00"),
                 (16 * 4 * DIVISION, EOT)]
    voices = []
    tunes = [[72, 71, 69, 71, 72, 74, 76, 74], [67, 67, 65, 67, 67, 71, 72, 71],
             [64, 62, 60, 62, 64, 65, 67, 65], [48, 55, 53, 55, 48, 50, 52, 55]]
    for v, tune in enumerate(tunes):
        events = [(0, b"\xff\x03\x05Voice"), (0, bytes([0xC0 | v, 19]))]
        for i in range(16 * 4):
            key = tune[i % len(tune)]
            events.append((0, bytes([0x90 | v, key, 80])))
            events.append((DIVISION, bytes([0x80 | v, key, 0])))
        events.append((0, EOT))
        voices.append(events)
    return [conductor] + voices


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def with_delta(events, index, delta):
    events = list(events)
    events[index] = (delta, events[index][1])
    return events


def running_status_body(events, drop_every):
    """Track bytes where every drop_every-th channel event leaves its status
    out even where the status before it was another kind (a meta event or
    a program change): running status where none may be."""
    out = b""
    n = 0
    for d, e in events:
        if e[0] & 0x80 and e[0] < 0xF0:
            n += 1
            if n % drop_every == 0:
                e = e[1:]
        out += vlq(d) + e
    return b"MTrk" + struct.pack(">I", len(out)) + out


def main(folder):
    os.makedirs(folder, exist_ok=True)
    parts = hymn_events()
    write(folder, "hymn.mid", smf([track(p) for p in parts]))
    # Long delta times: one event far out, in each kind of place.
    for label, delta in (("week", 0x0FFFFFFF), ("year", 0x0A000000), ("hours", 0x00300000)):
        for t, index in ((0, 4), (1, 20), (2, 2), (3, len(parts[3]) - 1), (4, 60)):
            p = [list(x) for x in parts]
            p[t] = with_delta(p[t], index, delta)
            write(folder, "delta-%s-track%d-event%d.mid" % (label, t, index), smf([track(x) for x in p]))
    # A delta time that puts the rest of a track thousands of measures on,
    # still within the measures a score holds.
    for measures in (2000, 8000, 20000, 31000):
        for t, index in ((1, 20), (4, 60), (0, 4)):
            p = [list(x) for x in parts]
            p[t] = with_delta(p[t], index, measures * 4 * DIVISION)
            write(folder, "delta-%dmeasures-track%d.mid" % (measures, t), smf([track(x) for x in p]))
    # Several such delta times in several tracks.
    p = [list(x) for x in parts]
    for t in range(1, 5):
        for index in (10 * t, 40 + 10 * t, 90 + 10 * t):
            p[t] = with_delta(p[t], index, (500 + 700 * t) * 4 * DIVISION + 13 * index)
    write(folder, "delta-several-tracks.mid", smf([track(x) for x in p]))
    # Every note of a voice a long way after the one before.
    p = [list(x) for x in parts]
    p[2] = [(d * 4096 if d else d, e) for d, e in p[2]]
    write(folder, "delta-stretched-voice.mid", smf([track(x) for x in p]))
    # Running status where the status before was of another kind.
    for every in (2, 3, 7, 16):
        tracks = [track(parts[0])] + [running_status_body(x, every) for x in parts[1:]]
        write(folder, "running-status-every%d.mid" % every, smf(tracks))
    # Data bytes of 128 or more in channel events.
    for every in (1, 5):
        p = [list(x) for x in parts]
        for t in range(1, 5):
            p[t] = [(d, bytes([e[0], e[1] | 0x80]) + e[2:]) if e[0] & 0xE0 == 0x80 and i % every == 0 else (d, e)
                    for i, (d, e) in enumerate(p[t])]
        write(folder, "data-bytes-high-every%d.mid" % every, smf([track(x) for x in p]))
    # Bytes changed at random in the track data, as a fuzzer does.
    good = smf([track(p) for p in parts])
    rng = random.Random(98)
    for i in range(24):
        data = bytearray(good)
        for _ in range(rng.choice((1, 2, 4, 8, 16))):
            at = rng.randrange(22, len(data))
            data[at] = rng.choice((0xFF, 0x8F, 0x90, 0xF7, rng.randrange(256)))
        write(folder, "flipped-%02d.mid" % i, bytes(data))
    # Delta times turned into long quantities: runs of bytes with the top
    # bit set, as a status byte lost before data bytes makes them.
    offsets = [i for i in range(22, len(good) - 4)]
    for i in range(24):
        data = bytearray(good)
        for _ in range(rng.choice((1, 2, 3, 6))):
            at = rng.choice(offsets)
            for k in range(rng.choice((2, 3))):
                data[at + k] = rng.randrange(0x81, 0x100)
            data[at + 3] = rng.randrange(0, 0x80)
        write(folder, "long-quantity-%02d.mid" % i, bytes(data))
    # The same in a single track (format 0): the channels share its time.
    merged = []
    for p in parts:
        t = 0
        for d, e in p:
            t += d
            if e != EOT:
                merged.append((t, e))
    merged.sort(key=lambda x: x[0])
    events, last = [], 0
    for t, e in merged:
        events.append((t - last, e))
        last = t
    events.append((0, EOT))
    write(folder, "format0-delta-week.mid", smf([track(with_delta(events, 40, 0x0FFFFFFF))], fmt=0))
    write(folder, "format0-running-status.mid", smf([running_status_body(events, 3)], fmt=0))


if __name__ == "__main__":
    main(sys.argv[1])
