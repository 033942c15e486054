#!/usr/bin/env python3
"""Recomputes the exciter/enhancer's block of default settings in single
precision from the design rules and compares it word for word with the
"defaults" step of the golden file.

  exciter_enhancer_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from fx_util_oracle import f32, osku, osku_a  # noqa: E402
from read_effect_slot import compare, golden_words  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402


def samples(tenths_of_ms):
    return int(f32(f32(tenths_of_ms * 16384 / f32(163840000.0)) * 48000.0))


def defaults(table):
    words = {0: 0x7FFFFFFF, 4: 0}
    flat = decibel_tenths(table, 0, 24)
    for at, corner, high in ((8, 500.0, False), (24, 1500.0, True)):
        shift, coefficients = osku(osku_a(f32(corner)), flat, high)
        words[at] = shift  # the exponent byte; the three bytes after it are not written
        for i, w in enumerate(coefficients):
            words[at + 4 + 4 * i] = w
    words[40] = fixed(f32(f32(8192.0 / f32(8000 * 16384)) * 48000.0), 27)
    words[44] = samples(100)  # right before left
    words[48] = samples(82)
    words[52] = 0x40000000  # 50 %
    words[56] = 0
    words[60] = 0x7FFFFFFF  # 0 dB
    return words


def main(golden, table_source):
    actual = golden_words(golden, "defaults", 64)
    return compare(defaults(exp2_table(table_source)), actual, (8, 24))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
