#!/usr/bin/env python3
"""Decoder start states of mu-law coded PCM, computed apart from the C++ code.

    wr57c_decode.py FILE SKIP CHANNELS C0 C1 [C0 C1] OFFSET...

reads the interleaved code bytes of FILE from byte SKIP and prints, for every
channel and every start offset S above 0, "channel S word0 word1": the
decoder's outputs at positions S - 1 and S - 2 (0 before the first).
"""
import sys

# Magnitudes of codes 0..128; 0x80..0xFF are the negative codes.
MAGNITUDES = [
    0, 6, 12, 18, 25, 32, 39, 46, 54, 62, 70, 79, 88, 98, 108, 118,
    129, 140, 152, 165, 178, 191, 205, 220, 235, 252, 268, 286, 304, 323, 343, 364,
    386, 409, 433, 457, 483, 510, 539, 568, 599, 631, 665, 700, 736, 775, 815, 856,
    900, 946, 993, 1043, 1095, 1149, 1205, 1264, 1326, 1390, 1457, 1528, 1601, 1678, 1757, 1841,
    1928, 2019, 2114, 2214, 2317, 2425, 2539, 2657, 2780, 2909, 3043, 3183, 3330, 3483, 3643, 3810,
    3984, 4166, 4357, 4555, 4762, 4979, 5205, 5441, 5688, 5945, 6214, 6495, 6788, 7094, 7414, 7748,
    8097, 8461, 8841, 9238, 9653, 10086, 10538, 11011, 11504, 12019, 12557, 13118, 13705, 14317, 14957, 15625,
    16322, 17051, 17811, 18605, 19435, 20301, 21205, 22150, 23136, 24166, 25242, 26365, 27538, 28763, 30042, 31378,
    32763,
]


def expand(code):
    if code < 128:
        return MAGNITUDES[code]
    if code == 128:
        return -MAGNITUDES[128]
    return -MAGNITUDES[256 - code]


def step(y1, y2, c0, c1, code):
    prediction = 2 * (y1 * c0) + 2 * (y2 * c1)
    total = expand(code) * 65536 * 32768 + prediction
    if abs(total) >= 1 << 46:
        return (1 << 31) - 1 if total > 0 else -((1 << 31) - 1)
    quotient = abs(total) >> 15
    return quotient if total >= 0 else -quotient


def main():
    path, skip, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    coefficients = [(int(sys.argv[4 + 2 * c]), int(sys.argv[5 + 2 * c])) for c in range(channels)]
    offsets = [int(v) for v in sys.argv[4 + 2 * channels:]]
    with open(path, "rb") as f:
        data = f.read()[skip:]
    wanted = set(s for s in offsets if s > 0)
    count = max(wanted, default=0)
    for channel in range(channels):
        c0, c1 = coefficients[channel]
        y1 = y2 = 0
        for position in range(count):
            y1, y2 = step(y1, y2, c0, c1, data[channel + position * channels]), y1
            if position + 1 in wanted:
                print(channel, position + 1, y1, y2)


if __name__ == "__main__":
    main()
