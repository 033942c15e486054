#!/usr/bin/env python3
"""Reads the combo-organ records back from the DSP parameter area's image
file, in the newest ring block, at the offsets the two organ patches use.

usage: read_combo_image.py <image> <ZR-1 slot> <JexBelvontaine slot>
Prints one "name value" line per field.
"""
import struct
import sys

WRITE_COUNTER = 392
RING = 400
BLOCK = 85464
PATCHES = 40048
PATCH = 752


def main(path, zr1_slot, jex_slot):
    data = open(path, "rb").read()
    block = RING + ((data[WRITE_COUNTER] + 3) % 4) * BLOCK

    def patch(slot, offset, fmt):
        return struct.unpack_from("<" + fmt, data, block + PATCHES + slot * PATCH + offset)

    def cards(prefix, slot, at):
        for i in range(12):
            offset, length, count, inc, a, b = patch(slot, at + 20 * i, "iHHIii")
            print("%s.card%d %d %d %d %d %d %d" % (prefix, i, offset, length, count, inc, a, b))

    offset, frames = patch(zr1_slot, 24, "iH")
    (on,) = patch(zr1_slot, 32, "B")
    (rate,) = patch(zr1_slot, 36, "i")
    print("zr1.vibrato %d %d %d %d" % (offset, frames, on, rate))
    cards("zr1", zr1_slot, 40)
    print("zr1.noise %d" % patch(zr1_slot, 310, "h"))

    offset, frames = patch(jex_slot, 24, "iH")
    on, ticks, coefficient, inc = patch(jex_slot, 32, "BxhiI")
    print("jex.vibrato %d %d %d %d %d %d" % (offset, frames, on, ticks, coefficient, inc))
    cards("jex", jex_slot, 44)
    print("jex.noise %d" % patch(jex_slot, 332, "h"))
    print("jex.expression %d" % patch(jex_slot, 336, "i"))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
