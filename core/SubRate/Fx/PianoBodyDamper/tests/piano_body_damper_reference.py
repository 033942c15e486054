#!/usr/bin/env python3
"""Recomputes the piano body/damper block of default settings in single
(and, for the resonance pair, double) precision and compares it word for
word with the "defaults" step of the golden file.

  piano_body_damper_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle"),
               ("..", "..", "Reverb", "tests")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from eq_filter_reference import normalized_q30, scaled  # noqa: E402
from fx_util_oracle import f32, peaking, peaking_info  # noqa: E402
from read_effect_slot import golden_words  # noqa: E402
from reverb_reference import compare, constant_power  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402

ROW_ZERO = (367, 858, 1351, 1844, 2339, 2835, 3331, 3829, 4327, 4826, 5326, 5826)


def resonance(x, factor, divisor, offset):
    return fixed(f32(f32(x * factor) / divisor + offset), 16)


def defaults(table):
    words = dict(zip((0, 4), constant_power(normalized_q30(40, 0, 100))))
    words[8] = resonance(50.0, 9800.0, 100.0, 20315.0)
    words[12] = resonance(50.0, -126469.0, 500.0, 32764.0)
    words[16] = 0x7FFFFFFF - scaled(normalized_q30(90, 1, 100), 0x7FFFFFFF)
    t, c = peaking_info(f32(1200.0), f32(2.0))
    shift, coefficients = peaking(t, c, decibel_tenths(table, -200 << 14, 24))
    words[20] = shift  # the shift byte; the three bytes after it are not written
    for i, w in enumerate(coefficients):
        words[24 + 4 * i] = w
    for j, entry in enumerate(ROW_ZERO):
        words[44 + 4 * j] = fixed(f32(2.0 * entry - 1024.0 * j), 14)
    for at, word in ((92, 3319808), (96, -1368064), (100, 6436864), (104, 8388607)):
        words[at] = word
    return words


def main(golden, table_source):
    return compare(defaults(exp2_table(table_source)), golden_words(golden, "defaults", 108), (20,))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
