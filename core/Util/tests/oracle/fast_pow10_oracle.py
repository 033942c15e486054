#!/usr/bin/env python3
"""Recomputes every line FastPow10Dump prints with an emulation of the
decimal exponential table in single precision, and fails on the first
result whose bits differ.

The table entries are derived here from exact decimal arithmetic (the float
nearest 10^(k/256)), not taken from the C++ source.
"""
import math
import struct
import subprocess
import sys
from decimal import Decimal, getcontext


def f32(x):
    """Nearest single-precision value (round to nearest, ties to even)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def from_bits(word):
    return struct.unpack("<f", struct.pack("<I", word))[0]


def to_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def neighbour(x, step):
    return from_bits(to_bits(x) + step)


def nearest_float(exact):
    guess = f32(float(exact))
    candidates = [neighbour(guess, -1), guess, neighbour(guess, 1)]
    return min(candidates, key=lambda c: abs(Decimal(c) - exact))


getcontext().prec = 60
MANTISSA = [nearest_float(Decimal(10) ** (Decimal(k) / Decimal(256))) for k in range(257)]
DECADE = [f32(0.1), 1.0, 10.0, 100.0, 1000.0, 10000.0]


def fast_pow10(x):
    # Products and sums of two floats, done in double, round to the float
    # result exactly as single-precision arithmetic does.
    if x < -1.0:
        return DECADE[0]
    if x > 4.0:
        return DECADE[5]
    if math.isnan(x):
        return math.nan
    n = math.floor(x)
    u = f32(f32(x - n) * 256.0)
    k = int(u)
    t = f32(u - k)
    if k >= 256:
        return f32(MANTISSA[256] * DECADE[n + 1])
    d = f32(MANTISSA[k + 1] - MANTISSA[k])
    m = f32(MANTISSA[k] + f32(d * t))
    return f32(m * DECADE[n + 1])


def main():
    output = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    count = 0
    for line in output.splitlines():
        x_bits, y_bits = (int(word, 16) for word in line.split())
        x = from_bits(x_bits)
        expected = fast_pow10(x)
        if math.isnan(expected):
            if not math.isnan(from_bits(y_bits)):
                print(f"x={x!r}: expected NaN, got {from_bits(y_bits)!r}")
                return 1
        elif to_bits(expected) != y_bits:
            print(f"x={x!r} ({x_bits:08x}): expected {expected!r} ({to_bits(expected):08x}), "
                  f"got {from_bits(y_bits)!r} ({y_bits:08x})")
            return 1
        count += 1
    if count < 30000:
        print(f"only {count} results")
        return 1
    print(f"{count} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
