#!/usr/bin/env python3
"""Recomputes the early reflections' block of default settings in single
precision and compares it word for word with the "defaults" step of the
golden file.

  early_reflections_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle"),
               ("..", "..", "Reverb", "tests")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from eq_filter_reference import normalized_q30  # noqa: E402
from fx_util_oracle import f32  # noqa: E402
from read_effect_slot import golden_words  # noqa: E402
from reverb_reference import compare, constant_power, shelves  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402

DENSE = (665, 1300, 1930, 2614, 3178, 3866, 4685, 5429, 6507, 7746, 9053, 10410, 11858, 13323, 14644, 16010,
         17334, 18838, 20181, 21430, 22980, 24218, 25470, 26682, 27790, 28914, 29864, 30513, 31100, 31729, 32296,
         32767)


def defaults(table):
    words = dict(zip((0, 4), constant_power(normalized_q30(30, 0, 100))))
    shelves(table, words, 8, 24)
    t = f32(f32(300 * 16384 / f32(16384000.0)) * 48000.0)
    pre = 0.0
    for k, fraction in enumerate(DENSE):
        offset = f32(f32(f32(fraction) * t) * 2.0 ** -15)
        words[56 + 4 * k] = fixed(f32(f32(pre + offset) + 1.0), 13)
    for i, (n, d) in enumerate(((53.0, 2000.0), (69.0, 5000.0), (27.0, 5000.0), (29.0, 5000.0))):
        words[40 + 4 * i] = fixed(f32(f32(f32(t * n) / d) + 1.0), 15)
    words[184] = fixed(decibel_tenths(table, 0, 10), 30)
    words[188] = 4  # "Sharp", dense; one byte
    return words


def main(golden, table_source):
    return compare(defaults(exp2_table(table_source)), golden_words(golden, "defaults", 192), (8, 24, 188))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
