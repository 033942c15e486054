#!/usr/bin/env python3
"""Recomputes the Quiln block of default settings in single precision (the
shelves' all-pass term in double) and compares it word for word with the
"defaults" step of the golden file.

  quiln_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle"),
               ("..", "..", "Reverb", "tests")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from eq_filter_reference import normalized_q30, scaled  # noqa: E402
from fx_util_oracle import block_fixed, f32  # noqa: E402
from read_effect_slot import golden_words  # noqa: E402
from reverb_reference import compare, constant_power  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402

BASE = (977.0, 1181.0, 647.0, 919.0)
SCALE = (2309.0, 5501.0, 3761.0, 4019.0)
SECTIONS = (24, 40, 64, 80, 120, 136, 152, 168, 184, 200, 216, 232, 252, 272)


def three(b0, b1, a1):
    return block_fixed([(b0, False), (b1, False), (a1, False)])


def low_pass(f):
    t = f32(math.tan(f32(f32(f32(3.14159274) * f) / 48000.0)))
    d = f32(1.0 + t)
    return three(f32(t / d), f32(t / d), f32(f32(1.0 - t) / d))


def high_pass(f):
    t = f32(math.tan(f32(f32(f32(3.14159274) * f) / 48000.0)))
    d = f32(1.0 + t)
    return three(f32(1.0 / d), f32(-1.0 / d), f32(f32(1.0 - t) / d))


def shelf(f, gain_db, high):
    g = f32(10.0 ** f32(-abs(gain_db) / 20.0))
    w = f32(f32(f32(6.28318548) * f) / 48000.0)
    k = f32((math.sin(w) - 1.0) / math.cos(w))
    if high:
        num = f32(f32(g * f32(k - 1.0)) + f32(k + 1.0))
        den = f32(f32(k + 1.0) - f32(g * f32(k - 1.0)))
    else:
        num = f32(f32(g * f32(k + 1.0)) + f32(k - 1.0))
        den = f32(f32(g * f32(k + 1.0)) - f32(k - 1.0))
    if gain_db > 0.0:
        return three(f32(2.0 / den), f32(f32(2.0 * k) / den), f32(-num / den))
    return three(f32(den / 2.0), f32(num / 2.0), -k)


def band_db(x, adjust):
    inner = f32(f32(x * f32(1.0 - adjust)) / adjust)
    return f32(f32(20.0 * f32(math.log(f32(10.0 ** inner)))) / f32(2.30258512))


def put(words, at, section):
    shift, coefficients = section
    words[at] = shift  # the shift byte; the three bytes after it are not written
    for i, w in enumerate(coefficients):
        words[at + 4 + 4 * i] = w


def defaults(table):
    words = dict(zip((0, 4), constant_power(normalized_q30(50, 0, 100))))
    words[8] = fixed(decibel_tenths(table, -80, 10), 31)
    words[12] = 0
    words[16] = scaled(normalized_q30(100, 5, 100), 0x7FFFFFFF)
    r = f32(words[16] / 2147483648.0)
    words[20] = fixed(decibel_tenths(table, -100, 10), 31)
    put(words, 24, low_pass(20000.0))
    put(words, 40, high_pass(150.0))
    w = f32(scaled(normalized_q30(100, 0, 100), 0x7FFFFFFF) / 4294967296.0)
    words[56] = fixed(f32(0.5 + w), 31)
    words[60] = fixed(f32(0.5 - w), 31)
    put(words, 64, low_pass(13000.0))
    put(words, 80, high_pass(4.0))
    words[96] = int(f32(f32(scaled(normalized_q30(78, 0, 100), 0x7FFFFFFF)) * f32(-0.9)))
    words[100] = int(f32(f32(f32(scaled(normalized_q30(67, 0, 100), 0x7FFFFFFF)) * f32(0.9)) * f32(0.9)))
    t = f32(f32(2500 * 16384 / f32(16384000.0)) * 48000.0)
    tf = max(t, 48000.0)
    for k in range(4):
        length = f32(BASE[k] + f32(r * SCALE[k]))
        words[104 + 4 * k] = fixed(f32(0.5 * f32(10.0 ** f32(f32(-3.0 * length) / t))), 31)
        x = f32(f32(-3.0 * length) / tf)
        put(words, 120 + 16 * k, shelf(490.0, band_db(x, f32(16 * 16384 / 163840.0)), False))
        put(words, 184 + 16 * k, shelf(6000.0, band_db(x, f32(3 * 16384 / 163840.0)), True))
    for at, millihertz in ((248, 900), (268, 1300)):
        f = f32(millihertz * 16384 / f32(16384000.0))
        words[at] = fixed(f32(f32(2.0 * f) / 48000.0), 31)
        put(words, at + 4, low_pass(f))
    words[288] = scaled(normalized_q30(30, 0, 100), 1073741823)
    return words


def main(golden, table_source):
    return compare(defaults(exp2_table(table_source)), golden_words(golden, "defaults", 292), SECTIONS)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
