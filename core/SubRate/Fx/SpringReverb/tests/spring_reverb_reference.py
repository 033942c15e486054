#!/usr/bin/env python3
"""Recomputes the spring reverb's block of default settings in single (and,
where the design says so, double) precision and compares it word for word
with the "defaults" step of the golden file.

  spring_reverb_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle"),
               ("..", "..", "Reverb", "tests")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from eq_filter_reference import normalized_q30, scaled  # noqa: E402
from fx_util_oracle import f32  # noqa: E402
from read_effect_slot import golden_words  # noqa: E402
from reverb_reference import compare, constant_power  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402

LINES = (1803.0, 2073.0, 2319.0, 2517.0)


def samples(tenths_of_ms):
    return int(f32(f32(tenths_of_ms * 16384 / f32(163840000.0)) * 48000.0))


def q31_double(x):
    return 0x7FFFFFFF if x * 2 ** 31 >= 2 ** 31 else int(x * 2 ** 31)


def to_17_15(x):
    v = f32(x * 32768.0)
    return int(v) if v > 0 else 0


def defaults(table):
    words = dict(zip((0, 4), constant_power(normalized_q30(20, 0, 100))))
    words[8] = words[48] = 0xC000
    words[12] = fixed(decibel_tenths(table, 0, 10), 31) >> 2
    for at, percent in ((16, 85), (20, 70), (24, 10), (36, 60)):
        words[at] = scaled(normalized_q30(percent, 0, 100), 0x7FFFFFFF)
    words[28] = fixed(decibel_tenths(table, 0, 10), 31)
    words[32] = fixed(decibel_tenths(table, -180, 10), 31)
    d = samples(430)
    quarter = f32(samples(30000) / 4.0)
    p = abs(70 * 0.01)
    a = 1.0 - normalized_q30(40, 0, 100) / 2.0 ** 30
    for k, c in enumerate(LINES):
        g = f32(10.0 ** f32(-c / quarter))
        words[52 + 4 * k] = fixed(g, 31)
        h = 1.0 - 0.57565 * f32(math.log10(g)) * (1.0 - 1.0 / (a * a))
        words[68 + 4 * k] = q31_double(max(h, 0.0))
    x = f32((d // 4) - 75.0 * (1.0 - p) / (1.0 + p))
    second = f32(f32(0.2) * x)
    first = max(f32(f32(x - second) - 1.5), 1.0)
    words[40] = to_17_15(first)
    words[44] = to_17_15(second)
    return words


def main(golden, table_source):
    return compare(defaults(exp2_table(table_source)), golden_words(golden, "defaults", 84), ())


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
