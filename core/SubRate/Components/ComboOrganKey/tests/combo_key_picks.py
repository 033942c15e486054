#!/usr/bin/env python3
"""Model of the combo-organ key's contact pick: prints one envelope name (or
"-") per key event for the schedule the test plays.

usage: combo_key_picks.py <folder> <events>
Event e has a spread of (e * 97) % 1700 samples and a level of
(e * 37) % 201 percent; the generator starts from the seed 4357.
"""
import glob
import os
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Generator:
    def __init__(self, state):
        self.state = state

    def next(self):
        self.state = (self.state * 196314165 + 907633515) & 0xFFFFFFFF
        return self.state

    def modulo(self, n):
        return (n * self.next()) >> 32


def values(spread, percent):
    slowness = 0 if spread < 240 else ((min(spread, 1440) - 240) << 30) // 1200
    f = f32(float(percent * 16384) * 6.103515625e-7)
    probability = int(min(max(f, 0.0), 1.0) * 2 ** 30)
    return slowness, probability


def main(folder, events):
    lists = [
        sorted(glob.glob(os.path.join(folder, "note-on-clean.wav"))),
        sorted(glob.glob(os.path.join(folder, "note-on-*-slow-*.wav"))),
        sorted(glob.glob(os.path.join(folder, "note-on-*-fast-*.wav"))),
    ]
    r = Generator(4357)
    for e in range(events):
        slowness, probability = values((e * 97) % 1700, (e * 37) % 201)
        chosen = 0
        if (r.next() >> 2) < probability:
            chosen = 1 if (r.next() >> 2) < slowness else 2
        entries = lists[chosen]
        print(os.path.basename(entries[r.modulo(len(entries))]) if entries else "-")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
