#!/usr/bin/env python3
"""Recomputes the tube pre-amp's block of default settings in single
precision from the design rules and compares it word for word with the
"defaults" step of the golden file.

  tube_pre_amp_reference.py GOLDEN EXP2_TABLE_SOURCE

EXP2_TABLE_SOURCE holds the 257-entry 2^x table that the exponentials and
the dB conversions interpolate (the DSP uses the same table)."""
import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from read_effect_slot import golden_words  # noqa: E402

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def fixed(x, bits):
    """x * 2^bits toward zero, saturated to int32."""
    v = f32(x * 2.0 ** bits)
    if math.isnan(v):
        return 0
    if v >= 2147483648.0:
        return 2147483647
    if v <= -2147483648.0:
        return -2147483648
    return int(math.trunc(v))


def exp2_table(path):
    text = open(path).read()
    body = text[text.index("Exp2Table[257]"):]
    body = body[:body.index("};")]
    values = [float.fromhex(v) for v in re.findall(r"(0x[0-9a-fA-F.]+p[+-]\d+)f", body)]
    assert len(values) == 257, len(values)
    return values


def interpolate(table, index, weight):
    return f32(table[index] + f32(weight * f32(table[index + 1] - table[index])))


def scale2(mantissa, k):
    return f32(mantissa * 2.0 ** k) if k >= 0 else f32(mantissa / 2.0 ** -k)


def exp_float(table, x, bits=29):
    """e^x by the table, with `bits` fraction bits of the exponent."""
    scaled = fixed(f32(x * f32(1.442695)), bits - 1)
    k = scaled >> (bits - 1)
    f = scaled & ((1 << (bits - 1)) - 1)
    i = f >> (bits - 9)
    r = f & ((1 << (bits - 9)) - 1)
    return scale2(interpolate(table, i, f32(r / 2.0 ** (bits - 9))), k)


def decibel_tenths(table, level, shift):
    """10^(L/200) of L tenths of a dB (shift 10) or of L in Q14 (shift 24)."""
    e26 = (level * round(math.log2(10) / 200 * 2 ** 36)) >> shift
    return scale2(interpolate(table, (e26 >> 18) & 0xFF, f32((e26 & 0x3FFFF) / 262144.0)), e26 >> 26)


def one_pole(table, hz):
    return exp_float(table, f32(hz * -2.0 * math.pi / 48000.0))


def tube_words(table, low_cut, high_cut, gain_tenths, saturation, bias):
    if low_cut <= 10:
        low = [0x7FFFFFFF, 0, 0]
    else:
        p = one_pole(table, low_cut)
        b = fixed(f32(f32(1.0 + p) * 0.5), 31)
        low = [b, -b, fixed(p, 31)]
    high = 0x7FFFFFFF if high_cut >= 20001 else fixed(f32(1.0 - one_pole(table, high_cut)), 31)
    gain = fixed(decibel_tenths(table, gain_tenths * 16384, 24), 27)
    s = f32(saturation * 16384 / 1638400.0)
    return low, high, gain, fixed(s, 31), fixed(f32(f32(f32(bias * 16384 / 1638400.0) * s) * 0.5), 31)


def defaults(table):
    tubes = [tube_words(table, 23, 16000, 0, 50, 30), tube_words(table, 23, 20000, 0, 11, 40)]
    words = {0: 0x7FFFFFFF, 8: 0x7FFFFFFF}
    for t, (low, high, gain, saturation, bias) in enumerate(tubes):
        for i, w in enumerate(low):
            words[16 + 16 * t + 4 * i] = w
        words[44 + 4 * t] = high
        words[52 + 4 * t] = gain
        words[60 + 4 * t] = saturation
        words[68 + 4 * t] = bias
    words[76] = -0x80000000  # "Phase Invert" on
    words[80] = fixed(decibel_tenths(table, -5, 10), 31)
    return words


def main(golden, table_source):
    expected = defaults(exp2_table(table_source))
    actual = golden_words(golden, "defaults", 84)
    failures = 0
    for offset, word in sorted(expected.items()):
        got = actual[offset // 4]
        if got != word:
            print("byte %d: golden %s, reference %d" % (offset, got, word))
            failures += 1
    # The flag bytes: the low byte of each record's first word.
    for offset in (12, 28):
        if actual[offset // 4] & 0xFF != 0:
            print("flag byte %d is not 0" % offset)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
