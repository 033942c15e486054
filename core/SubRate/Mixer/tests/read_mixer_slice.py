#!/usr/bin/env python3
"""Prints the mixer slice of the ring block with the given tick, read from the
parameter-area file the way the DSP reads it, and checks that its time stamp
is the block's own tick.

usage: read_mixer_slice.py PARAMETER_AREA TICK
"""
import struct
import sys

RING = 400
BLOCK = 85464
TICK_IN_BLOCK = 85448
STAMP = 70132
LISTS = 70136
CHANNELS = 70144
CHANNEL = 156


def path(block, offset):
    code = block[offset:offset + 3]
    reserved = block[offset + 3]
    pans = struct.unpack_from("<4h", block, offset + 4)
    return "%d,%d,%d/%d/%s" % (code[0], code[1], code[2], reserved, ",".join(str(p) for p in pans))


def main():
    area_path, tick = sys.argv[1], int(sys.argv[2])
    with open(area_path, "rb") as f:
        area = f.read()
    blocks = [area[RING + i * BLOCK:RING + (i + 1) * BLOCK] for i in range(4)]
    found = [b for b in blocks if struct.unpack_from("<i", b, TICK_IN_BLOCK)[0] == tick]
    if not found:
        print("FAIL: no ring block has tick %d" % tick)
        return 1
    block = found[0]
    stamp = struct.unpack_from("<i", block, STAMP)[0]
    lines = ["stamp=tick" if stamp == tick else "stamp %d, tick %d" % (stamp, tick)]
    for s in range(2):
        first, last = struct.unpack_from("<2h", block, LISTS + 4 * s)
        lines.append("list %d: %d..%d" % (s, first, last))
    for c in range(16):
        o = CHANNELS + CHANNEL * c
        nxt, prev, counter = struct.unpack_from("<hhi", block, o)
        active, slot, stolen = block[o + 8], block[o + 9], block[o + 10]
        inserts = ",".join(str(b) for b in block[o + 12:o + 16])
        paths = " ".join(path(block, o + 92 + 12 * i) for i in range(5))
        gain = struct.unpack_from("<i", block, o + 152)[0]
        lines.append("ch %2d: next %d prev %d count %d active %d slot %d stolen %d inserts %s paths %s gain %d"
                     % (c, nxt, prev, counter, active, slot, stolen, inserts, paths, gain))
    print("\n".join(lines))
    return 0 if stamp == tick else 1


if __name__ == "__main__":
    sys.exit(main())
