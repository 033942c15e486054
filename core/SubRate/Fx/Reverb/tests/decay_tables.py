#!/usr/bin/env python3
"""Regenerates the reverb's 24 decay tables from their rule and compares the
md5 of their little-endian words with that of the effect's dump.

  decay_tables.py DUMP

Type by type ("Hall", "Smooth Hall", "Wet Plate", "Dry Plate", "Room",
"Bright Room"), stage 1 to 4: entry j of a stage with a loop of D samples is
floor(32767 x 10^(-3 D / (4800 (j + 1)))) x 65536, 100 entries for the hall
and plate types, 30 for the rooms; two entries stand one unit off the rule."""
import hashlib
import math
import struct
import sys

LOOPS = [(5450, 5278, 4846, 4798), (7102, 6622, 5920, 5518), (5450, 5278, 4846, 4798),
         (7198, 6478, 6094, 5038), (4318, 3454, 2926, 2014), (3118, 2638, 2494, 2110)]
EXCEPTIONS = {(1, 3, 11): 16906, (3, 0, 45): 26159}


def entries(kind):
    return 30 if kind >= 4 else 100


def tables():
    out = []
    for kind, loops in enumerate(LOOPS):
        stages = []
        for stage, d in enumerate(loops):
            stage_entries = []
            for j in range(entries(kind)):
                gain = EXCEPTIONS.get((kind, stage, j), math.floor(32767 * 10 ** (-3 * d / (4800 * (j + 1)))))
                stage_entries.append(gain * 65536)
            stages.append(stage_entries)
        out.append(stages)
    return out


def dump(all_tables):
    return b"".join(struct.pack("<%di" % len(t), *t) for stages in all_tables for t in stages)


def main(path):
    mine = hashlib.md5(dump(tables())).hexdigest()
    theirs = hashlib.md5(open(path, "rb").read()).hexdigest()
    print("regenerated %s, dumped %s" % (mine, theirs))
    return 0 if mine == theirs else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
