#!/usr/bin/env python3
"""The drawbar ladder in 32-bit float, checked against a run's level words.

Each input line holds a manual's ten footage numbers (position, load per
busbar) and the five level words the organ wrote for them. Prints the lines
whose levels differ and exits non-zero when there are any.
"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def par(a, b):
    return f32(f32(a * b) / f32(a + b))


def to_q15(v):
    scaled = f32(v * 32768.0)
    n = int(scaled)  # toward zero
    return max(-32768, min(32767, n))


def levels(pairs):
    n = [0] * 9
    for position, load in pairs:
        n[min(max(position, 0), 8)] += max(load, 0)
    for j in range(9):
        if n[j] >= 12:
            n[j] -= (12 * min(n[j], 60) - 144) // 48
    up = [0.0] * 9
    down = [0.0] * 9
    gain = [0.0] * 9
    for j in range(6, 0, -1):
        up[j] = par(f32(up[j + 1] + 10.0), f32(150.0 / n[j + 1])) if n[j + 1] else f32(up[j + 1] + 10.0)
    for j in range(2, 8):
        down[j] = par(f32(down[j - 1] + 10.0), f32(150.0 / n[j - 1])) if n[j - 1] else f32(down[j - 1] + 10.0)
    gain[7] = 15.0
    for j in range(6, 0, -1):
        gain[j] = f32(gain[j + 1] * f32(up[j] / f32(up[j] + 10.0)))
    out = []
    for position, _ in pairs:
        p = min(max(position, 0), 8)
        if p == 0:
            out.append(0)
            continue
        if p == 8:
            out.append(32767)
            continue
        z = par(f32(down[p] + 10.0), f32(up[p] + 10.0))
        if n[p] <= 1:
            v = f32(f32(z * gain[p]) / f32(z + 150.0))
        else:
            z2 = par(f32(150.0 / (n[p] - 1)), z)
            v = f32(f32(z2 * gain[p]) / f32(z2 + 150.0))
        out.append(to_q15(v))
    return out


def main(path):
    bad = 0
    checked = 0
    with open(path) as f:
        for line in f:
            numbers = [int(x) for x in line.split()]
            if len(numbers) != 15:
                continue
            pairs = [(numbers[2 * k], numbers[2 * k + 1]) for k in range(5)]
            expected = levels(pairs)
            checked += 1
            if expected != numbers[10:]:
                bad += 1
                print("differs:", line.strip(), "python:", expected)
    print("checked", checked)
    return 1 if bad or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
