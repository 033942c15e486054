#!/usr/bin/env python3
"""Recomputes the default block of the noise reduction, the dyna compressor
and the red compressor in single precision (double where their rules say),
from the design rules, and compares it word for word with the "defaults"
step of each golden file.

  compressors_reference.py NOISE_REDUCTION DYNA_COMPRESSOR RED_COMPRESSOR

Bytes a tick does not write keep the golden run's 0xEE fill."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "Compressor", "tests"), ("..", "..", "Util", "tests", "oracle")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from dynamics_reference import (EXP2, Q31_MAX, Block, compare_defaults, fixed, level, one_minus,  # noqa: E402
                                smoothing)
from fx_util_oracle import add, div, f32, mul, osku, osku_a, sub, trunc_int32  # noqa: E402


def exp2_q14(x):
    """2^x with x in Q14 (truncated), 8 index bits and 6 bits of interpolation."""
    q = trunc_int32(mul(x, 16384.0))
    i, r, whole = (q >> 6) & 0xFF, q & 63, q >> 14
    v = add(EXP2[i], mul(f32(r / 64.0), sub(EXP2[i + 1], EXP2[i])))
    return f32(math.ldexp(v, whole)) if whole >= 0 else div(v, math.ldexp(1.0, -whole))


def noise_reduction_words(threshold_tenths):
    t = div(f32(threshold_tenths * 16384), 163840.0)
    u = sub(mul(-2.0, t), 44.0)
    a = sub(1.0, div(u, 100.0))
    x1 = f32(a * -2.5 * 3.321928094887362)
    level_word = fixed(f32(0.9719413343591241 * exp2_q14(x1)), 31)
    x2 = f32(-0.08314123530024578 * -u)
    f = div(mul(mul(mul(exp2_q14(x2), 56.0), f32(-3.14159274)), 2.0), 48000.0)
    x3 = f32(f * 1.4426950408889634)
    return fixed(sub(1.0, exp2_q14(x3)), 31), level_word


def noise_reduction():
    b = Block(56)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    smoothing_word, level_word = noise_reduction_words(-480)
    b.word(8, smoothing_word)
    b.word(12, level_word)
    for offset, value in ((16, 0x7FF1AD00), (20, 0x7FFACA00), (24, 0x40000000), (28, 0x40000000), (32, Q31_MAX),
                          (36, 0), (40, fixed(level(0), 31)), (44, Q31_MAX)):
        b.word(offset, value)
    for offset in (48, 49, 50, 52, 53):
        b.byte(offset, 0)
    return b.bytes


def shelf(b, at, high):
    shift, words = osku(osku_a(f32(1500.0 if high else 500.0)), 1.0, high)
    b.byte(at, shift)  # the three bytes after the shift are not written
    for i, w in enumerate(words):
        b.word(at + 4 + 4 * i, w)


def dyna_compressor():
    b = Block(84)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    b.word(8, fixed(level(0), 31))
    shelf(b, 12, False)
    shelf(b, 28, True)
    for offset, value in ((44, Q31_MAX), (48, 0), (52, Q31_MAX), (56, 0x7FF80000)):
        b.word(offset, value)
    b.word(60, one_minus(smoothing(200 * 16384, 100, 9557)))
    s = 50.0
    b.word(64, int((110.0 - s) * 2147483648.0 / 1000.0))
    b.word(68, fixed(level(-90), 31))
    b.word(72, int((2.0 * s + 80.0) / 1000.0 * 2147483648.0))
    for offset in (76, 77, 78, 80, 81, 82, 83):
        b.byte(offset, 0)
    return b.bytes


def normalized_q30(value, largest):
    """The value over the larger limit in Q30, by the descriptor's multiplier and shift."""
    shift = max(largest.bit_length() - 1, 0)
    factor = ((1 << (30 + shift)) + largest // 2) // largest
    p = value * factor
    return (p + (1 << (shift - 1))) >> shift if shift > 0 else p


def red_compressor():
    b = Block(28)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    attack = normalized_q30(25, 100)
    b.word(8, 12702730 + ((attack * -11981834) >> 30))
    s = div(f32(normalized_q30(49, 100)), 1073741824.0)
    d = sub(1.0, s)
    b.word(12, fixed(f32(0.5 * d * d * d), 31))
    b.word(16, fixed(mul(add(0.0234375, mul(0.9765625, mul(mul(s, s), s))), 128.0), 24))
    b.word(20, fixed(level(-60), 31))
    b.byte(24, 1)
    return b.bytes


def main(*paths):
    effects = (("NoiseReduction", noise_reduction()), ("DynaCompressor", dyna_compressor()),
               ("RedCompressor", red_compressor()))
    return compare_defaults((name, block, path) for (name, block), path in zip(effects, paths))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
