#!/usr/bin/env python3
"""Writes an older product's BankMetaData.img.

make_bank_metadata.py PATH VERSION NAMES STEREO
  NAMES: multisample names joined by ','; STEREO: left:right pairs joined by
  ',' (may be empty).
"""
import os
import struct
import sys


def main():
    path, version, names, stereo = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    records = [n.encode() for n in names.split(",")] if names else []
    maps = [tuple(int(v) for v in pair.split(":")) for pair in stereo.split(",")] if stereo else []
    second = [0x11223344]
    counts = [0] * 11
    counts[0] = len(records)
    counts[5] = len(maps)
    counts[6] = len(second)
    data = b"PRELMMTD" + struct.pack("<H", version) + struct.pack("<11I", *counts)
    for left, right in maps:
        data += struct.pack("<HH", left, right)
    for value in second:
        data += struct.pack("<I", value)
    for name in records:
        data += name.ljust(24, b" ") + struct.pack("<I", 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
