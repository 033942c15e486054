#!/usr/bin/env python3
"""Recomputes the mic model and pre-amp's block of default settings in single
precision from the design rules (the mic response row as the document lists
it) and compares it word for word with the "defaults" step of the golden file.

  mic_model_pre_amp_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from read_effect_slot import compare, golden_words  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, f32, fixed  # noqa: E402


def defaults(table):
    words = {0: 0x7FFFFFFF, 4: 0, 8: 0x7FFFFFFF, 12: 0x7FFFFFFF, 16: 0, 20: 0}
    words[24] = fixed(decibel_tenths(table, 0, 24), 27)
    s = f32(11 * 16384 / 1638400.0)
    b = f32(30 * 16384 / 1638400.0)
    words[28] = fixed(s, 31)
    words[32] = fixed(f32(f32(s * b) / 2.0), 31)
    words[36] = fixed(decibel_tenths(table, 0, 10), 31)
    words[40] = 1  # the biquad's shift and three zero bytes
    for i, w in enumerate([1107361549, -2134988812, 1027799377, 2134988812, -1061419102]):
        words[44 + 4 * i] = w
    words[64] = 0
    for i, w in enumerate([2081528749, -2079140556, 2013185657]):
        words[68 + 4 * i] = w
    words[80] = 0  # "Vintage Dynamic", one byte
    return words


def main(golden, table_source):
    actual = golden_words(golden, "defaults", 84)
    actual[1] = 0  # the DSP's tick
    return compare(defaults(exp2_table(table_source)), actual, (80,))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
