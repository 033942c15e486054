#!/usr/bin/env python3
"""Recomputes the default tick of the graphic EQ, parametric EQ, multi-mode
filter and isolator in single precision and compares it word for word with
the words the effects wrote.

  eq_filter_reference.py WORDS_FILE

Each line of WORDS_FILE is an effect name and its block's words (signed,
from byte 0). The formulas are written from the block descriptions: the
wet/dry law, minus-infinity levels, the peaking and shelf designs (shared
with the helpers' oracle), the Butterworth crossovers from a float
quarter-sine table, the drive words and the step LFO's words.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Util", "tests", "oracle"))
from fx_util_oracle import (add, block_fixed, div, f32, mul, orfanidis, orfanidis_high_t,  # noqa: E402
                            orfanidis_low_t, peaking, peaking_info, sat32, sub, trunc_int32)

Q31_MAX = 0x7FFFFFFF


def fix(x, bits):
    """x * 2^bits in single precision, toward zero, saturated."""
    return trunc_int32(f32(x * float(1 << bits)))


def normalized_q30(value, lo, hi):
    """A parameter value over the larger magnitude M of its limits, in Q30,
    with the shift that makes the top of a 0..100 range exactly 2^30: the
    bit length of M - 1."""
    m = max(abs(lo), abs(hi))
    s = 0 if m < 2 else (m - 1).bit_length()
    factor = ((1 << (30 + s)) + m // 2) // m
    product = value * factor
    half = (1 << s) // 2
    if product >= 0:
        return sat32((product + half) >> s)
    return sat32((product - half + (1 << s) - 1) >> s)


def scaled(v30, m):
    """(v x M) >> 30, halves away from zero."""
    product = v30 * m
    return sat32((product + ((1 << 29) if product >= 0 else (1 << 29) - 1)) >> 30)


def linear_wet_dry(v30):
    return [sat32(2 * v30), sat32(2 * ((1 << 30) - abs(v30)))]


EXP2 = [f32(2.0 ** (i / 256.0)) for i in range(257)]


def linear_gain(tenths_q14):
    """10^(dB/20) from tenths of a dB in Q14, by the 257-entry 2^x table."""
    e26 = (tenths_q14 * 1141405802) >> 24
    whole = e26 >> 26
    index = (e26 >> 18) & 0xFF
    weight = f32((e26 & 0x3FFFF) / 262144.0)
    mantissa = add(EXP2[index], mul(weight, sub(EXP2[index + 1], EXP2[index])))
    return f32(mantissa * 2.0 ** whole)


def level(tenths):
    return 0.0 if tenths <= -850 else linear_gain(tenths << 14)


def biquad(shift, b0, b1, b2, a1, a2):
    """A 24-byte section as six words (the shift byte with zero padding)."""
    return [shift, b0, b1, b2, a1, a2]


def graphic_eq():
    words = linear_wet_dry(normalized_q30(100, 0, 100)) + [fix(level(0), 31)]
    for f in (80, 220, 500, 1000, 2500, 6300, 16000):
        t, c = peaking_info(float(f), 1.0)
        shift, w = peaking(t, c, linear_gain(0))
        words += biquad(shift, *w)
    return words


def parametric_eq():
    words = linear_wet_dry(normalized_q30(100, 0, 100)) + [fix(level(0), 31)]
    shift, (b0, b1, a1) = orfanidis(orfanidis_low_t(80.0), 1.0, False)
    words += biquad(shift, b0, b1, 0, a1, 0)
    for f in (1000, 6300):
        q = f32(float(10 << 14) / 163840.0)
        t, c = peaking_info(f32(float(f << 14) / 16384.0), q)
        shift, w = peaking(t, c, 1.0)
        words += biquad(shift, *w)
    shift, (b0, b1, a1) = orfanidis(orfanidis_high_t(10000.0), 1.0, True)
    words += biquad(shift, b0, b1, 0, a1, 0)
    return words


def multi_mode_filter():
    percent = lambda v: normalized_q30(v, 0, 100)  # noqa: E731
    q30_to_q31 = lambda v: scaled(v, Q31_MAX)  # noqa: E731
    gain = linear_gain(50 << 14)
    words = linear_wet_dry(normalized_q30(100, -100, 100))
    words += [fix(level(0), 31), q30_to_q31(percent(5)), scaled(percent(75), 0x7FBE76C8)]
    words += [Q31_MAX, 0, 0, 0]  # low-pass
    words += [scaled(percent(40), Q31_MAX)]  # a triangle LFO: linear depth
    words += [fix(gain, 28), fix(max(sub(f32(0.6), div(gain, 6.0)), 0.0), 31)]
    words += [trunc_int32(mul(f32(float(q30_to_q31(percent(40)))), f32(0.99)))]
    words += [0]  # drive off; the padding keeps the host's zeros
    words += [fix(level(0), 31)]
    # The step LFO at 0.5 Hz, triangle, shape 50 %, phases R 180 and L 0,
    # individual; the step words keep their reset values.
    rate = trunc_int32(float(f32(float(500 << 14))) * 0.005461333333333334) * 256
    degrees = lambda v: scaled(normalized_q30(v, -180, 180), Q31_MAX)  # noqa: E731
    words += [rate, Q31_MAX, 0, 0, degrees(0)]
    words += [Q31_MAX, 0, scaled(normalized_q30(50, -100, 100), Q31_MAX)]
    words += [degrees(180), degrees(0)]
    words += [0, 0, 0x08000000, Q31_MAX, 0, 0, 0]
    return words


# sin(k pi / 512) to the nearest float, and the guard entry.
QUARTER_SINE = [f32(math.sin(k * math.pi / 512.0)) for k in range(257)] + [1.0]


def quarter_sine(phase):
    index = phase >> 22
    fraction = f32((phase & 0x3FFFFF) * (1.0 / 4194304.0))
    return add(QUARTER_SINE[index], mul(fraction, sub(QUARTER_SINE[index + 1], QUARTER_SINE[index])))


def crossover(tenths_hz):
    f = div(f32(float(tenths_hz << 14)), 163840.0)
    p = min(max(div(mul(f, 4.0), 48000.0), 0.0), 1.0)
    phase = int(f32(p * 1073741824.0))
    s, c = quarter_sine(phase), quarter_sine((1 << 30) - phase)
    alpha = div(s, f32(1.414))
    a0 = add(1.0, alpha)
    a1, a2 = div(add(c, c), a0), -div(sub(1.0, alpha), a0)
    low_ends, high_ends = div(mul(sub(1.0, c), 0.5), a0), div(mul(add(1.0, c), 0.5), a0)
    low = [low_ends, div(sub(1.0, c), a0), low_ends, a1, a2]
    high = [high_ends, -div(add(1.0, c), a0), high_ends, a1, a2]
    return [biquad(8, *[fix(v, 23) for v in low]), biquad(8, *[fix(v, 23) for v in high])]


def isolator():
    words = linear_wet_dry(normalized_q30(100, 0, 100)) + [fix(level(0), 31)]
    words += [fix(level(0), 29)] * 3
    for tenths in (2000, 30000):
        low, high = crossover(tenths)
        words += low + high
    return words


REFERENCES = {
    "GraphicEQ": graphic_eq,
    "ParametricEQ": parametric_eq,
    "MultiModeFilter": multi_mode_filter,
    "Isolator": isolator,
}


def compare_blocks(path, references):
    """Compares the lines of a name and the block's words in path with the
    words the named reference computes; returns the exit status."""
    failures = 0
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        name, got = fields[0], [int(v) for v in fields[1:]]
        expected = references[name]()
        if len(expected) != len(got):
            print("FAIL %s: %d words expected, %d written" % (name, len(expected), len(got)))
            failures += 1
            continue
        for i, (e, g) in enumerate(zip(expected, got)):
            if e != g:
                print("FAIL %s byte %d: expected %08X, written %08X" % (name, 4 * i, e & 0xFFFFFFFF,
                                                                        g & 0xFFFFFFFF))
                failures += 1
    print("%d effects checked, %d words differ" % (len(references), failures))
    return 1 if failures else 0


def main(path):
    return compare_blocks(path, REFERENCES)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
