#!/usr/bin/env python3
"""Recomputes the wave shaper's block of default settings in single
precision from the design rules and compares it word for word with the
"defaults" step of the golden file.

  wave_shaper_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from fx_util_oracle import f32, osku, osku_a  # noqa: E402
from read_effect_slot import compare, golden_words  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402


def defaults(table):
    words = {0: 0x7FFFFFFF, 8: 0x7FFFFFFF}
    words[12] = fixed(decibel_tenths(table, 120 * 16384, 24), 25)
    p = f32(50 * 16384 / 1638400.0)
    open_part = f32(1.0 - p)
    words[16] = fixed(f32(3.0517578125e-05 + f32(f32(open_part * open_part) * 0.999969482421875)), 31)
    words[20] = fixed(decibel_tenths(table, -165, 10), 31)
    flat = decibel_tenths(table, 0, 24)
    for at, corner, high in ((24, 500.0, False), (40, 1500.0, True)):
        shift, coefficients = osku(osku_a(f32(corner)), flat, high)
        words[at] = shift  # the shift byte; the three bytes after it are not written
        for i, w in enumerate(coefficients):
            words[at + 4 + 4 * i] = w
    words[56] = 45  # "Rezzo", one byte
    return words


def main(golden, table_source):
    actual = golden_words(golden, "defaults", 60)
    return compare(defaults(exp2_table(table_source)), actual, (24, 40, 56))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
