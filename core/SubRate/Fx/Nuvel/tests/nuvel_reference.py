#!/usr/bin/env python3
"""Recomputes the Nuvel block of default settings in single precision and
compares it word for word with the "defaults" step of the golden file. The
LFO's 40 bytes at 56 are the effect LFO's own, checked with it.

  nuvel_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle"),
               ("..", "..", "Reverb", "tests")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from eq_filter_reference import normalized_q30, scaled  # noqa: E402
from fx_util_oracle import f32, osku, osku_a, peaking, peaking_info  # noqa: E402
from read_effect_slot import golden_words  # noqa: E402
from reverb_reference import compare, constant_power  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402

POINT_99, POINT_8 = 0x7EB851EA, 0x66666666


def section(words, at, shift, coefficients):
    words[at] = shift  # the shift byte; the three bytes after it are not written
    for i, w in enumerate(coefficients):
        words[at + 4 + 4 * i] = w


def defaults(table):
    words = dict(zip((0, 4), constant_power(normalized_q30(20, 0, 100))))
    words[8] = fixed(decibel_tenths(table, 0, 10), 30)
    words[12] = scaled(normalized_q30(30, 0, 100), POINT_99)
    words[16] = 0
    words[20] = scaled(normalized_q30(90, 0, 100), POINT_8)
    words[24] = scaled(normalized_q30(78, 0, 100), POINT_8)
    d = f32(f32(f32(f32(50 * 16384) * f32(0.98)) / 1638400.0) + f32(0.01))
    words[28] = fixed(d, 31)
    words[32] = -scaled(normalized_q30(88, 0, 100), POINT_8)
    words[36] = fixed(min(max(f32(d + f32(0.15)), 0.25), 0.5), 31)
    words[40] = scaled(normalized_q30(30, 0, 100), POINT_99)
    words[44] = 60 * 16384 // 5
    words[48] = 0
    words[52] = scaled(normalized_q30(100, 5, 100), 0x7FFFFFFF)
    flat = decibel_tenths(table, 0, 24)
    for at, hz in ((96, 200.0), (120, 12000.0)):
        t, c = peaking_info(f32(hz), f32(10 * 16384 / 163840.0))
        section(words, at, *peaking(t, c, flat))
    section(words, 144, *osku(osku_a(f32(320.0)), flat, False))
    return words


def main(golden, table_source):
    return compare(defaults(exp2_table(table_source)), golden_words(golden, "defaults", 160), (96, 120, 144))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
