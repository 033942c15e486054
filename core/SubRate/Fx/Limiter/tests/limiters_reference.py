#!/usr/bin/env python3
"""Recomputes the default block of the limiter, the mastering limiter, the
multiband compressor and the multiband limiter in single precision, from the
design rules, and compares it word for word with the "defaults" step of each
golden file.

  limiters_reference.py LIMITER MASTERING_LIMITER MULTIBAND_COMPRESSOR MULTIBAND_LIMITER

Bytes a tick does not write keep the golden run's 0xEE fill."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "Compressor", "tests"), ("..", "..", "Util", "tests", "oracle")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from dynamics_reference import Q31_MAX, Block, compare_defaults, fixed, level, one_minus, smoothing  # noqa: E402
from fx_util_oracle import div, f32, mul, peaking, peaking_info, trunc_int32  # noqa: E402


def inverse_ratio(tenths):
    return fixed(div(163840.0, f32(tenths * 16384)), 31)


def limiter():
    b = Block(104)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    b.word(8, Q31_MAX)
    b.word(12, fixed(level(0), 31))
    b.word(16, 0)  # "L/R Mix"
    b.word(20, Q31_MAX)
    b.word(24, 0x7FF70000)
    b.word(28, one_minus(smoothing(50 * 16384, 100, 0)))
    b.word(32, one_minus(smoothing(300 * 16384, 10, 0)))
    b.word(36, fixed(level(-250), 31))
    b.word(40, inverse_ratio(35))
    b.word(44, fixed(level(50), 19))
    for offset, value in ((48, 0), (52, Q31_MAX), (56, 0), (60, Q31_MAX), (64, 0x40000000), (68, 0x40000000)):
        b.word(offset, value)
    t, c = peaking_info(div(f32(80 * 16384), 16384.0), div(f32(50 * 16384), 163840.0))
    shift, coefficients = peaking(t, c, 1.0)
    b.byte(72, shift)  # the three bytes after the shift are not written
    for i, value in enumerate(coefficients):
        b.word(76 + 4 * i, value)
    for offset in (96, 97, 98, 100, 101, 102, 103):
        b.byte(offset, 0)
    return b.bytes


def mastering_limiter():
    b = Block(28)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    b.word(8, fixed(level(0), 31))
    b.word(12, fixed(smoothing(10 * 16384, 10, 4096), 31))
    b.word(16, fixed(mul(level(0), f32(0.99999988)), 31))
    b.word(20, fixed(level(0), 31))
    b.byte(24, 0)
    b.byte(25, 0)
    return b.bytes


def multiband_compressor():
    b = Block(144)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    b.word(12, fixed(level(0), 21))
    b.word(16, fixed(div(50.0, 100.0), 31))
    b.word(20, 1)
    b.word(24, 3)
    b.word(28, 105)
    b.word(32, 170)
    bands = ((-270, 3500, 400), (-192, 1600, 250), (-301, 500, 100), (-353, 200, 50))
    for i, (threshold, attack, release) in enumerate(bands):
        b.word(36 + 4 * i, trunc_int32(div(65536.0, level(threshold + 60))))
        b.word(52 + 4 * i, fixed(div(-80.0, 10.0), 21))
        # The range is below 0 dB: the release first.
        b.word(68 + 4 * i, one_minus(smoothing(release * 16384, 10, 10240)))
        b.word(84 + 4 * i, one_minus(smoothing(attack * 16384, 100, 10240)))
        b.byte(100 + i, 0)
        b.word(104 + 4 * i, fixed(mul(10.0, level(0)), 21))
        b.word(120 + 4 * i, 0)
    for offset in range(136, 144):
        b.byte(offset, 0)
    return b.bytes


def multiband_limiter():
    b = Block(52)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    b.word(8, one_minus(smoothing(60 * 16384, 100, 0)))
    b.word(12, one_minus(smoothing(300 * 16384, 10, 0)))
    b.word(16, fixed(level(-250), 31))
    b.word(20, inverse_ratio(35))
    b.word(24, fixed(level(50), 27))
    for offset in (28, 32, 36):
        b.word(offset, fixed(level(0), 31))
    for offset in (40, 44, 48):
        b.word(offset, 0)
    return b.bytes


def main(*paths):
    effects = (("Limiter", limiter()), ("MasteringLimiter", mastering_limiter()),
               ("MultibandCompressor", multiband_compressor()), ("MultibandLimiter", multiband_limiter()))
    return compare_defaults((name, block, path) for (name, block), path in zip(effects, paths))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
