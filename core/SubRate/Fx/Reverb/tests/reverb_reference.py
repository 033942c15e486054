#!/usr/bin/env python3
"""Recomputes the reverb's block of default settings in single precision
from the design rules and compares it word for word with the "defaults" step
of the golden file.

  reverb_reference.py GOLDEN EXP2_TABLE_SOURCE"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "..", "tests"), ("..", "..", "TubePreAmp", "tests"), ("..", "..", "Util", "tests", "oracle")):
    sys.path.insert(0, os.path.join(HERE, *folder))
from decay_tables import tables  # noqa: E402
from eq_filter_reference import normalized_q30, scaled  # noqa: E402
from fx_util_oracle import f32, osku, osku_a  # noqa: E402
from read_effect_slot import compare, golden_words  # noqa: E402
from tube_pre_amp_reference import decibel_tenths, exp2_table, fixed  # noqa: E402

HALL_DAMPING = (1.0, 0.968446136, 0.889194667, 0.880388916)


def constant_power(v30):
    """The wet/dry pair of a Q30 value 0 to 1.0; halvings truncate toward zero."""
    one, half = 1 << 30, 1 << 29
    if v30 < half:
        wet, dry = v30 + v30 // 2, one - v30 // 2
    elif v30 < one:
        wet, dry = v30 // 2 + half, (one - v30) + (one - v30) // 2
    else:
        wet, dry = one, 0
    return [min(2 * wet, 0x7FFFFFFF), min(2 * dry, 0x7FFFFFFF)]


def shelves(table, words, low_at, high_at):
    flat = decibel_tenths(table, 0, 24)
    for at, corner, high in ((low_at, 500.0, False), (high_at, 1500.0, True)):
        shift, coefficients = osku(osku_a(f32(corner)), flat, high)
        words[at] = shift  # the shift byte; the three bytes after it are not written
        for i, w in enumerate(coefficients):
            words[at + 4 + 4 * i] = w


def defaults(table):
    words = dict(zip((0, 4), constant_power(normalized_q30(20, 0, 100))))
    words[8] = 0  # "Hall", one byte
    words[12] = fixed(decibel_tenths(table, 0, 10), 30)
    words[16] = int(f32(f32(600 * 16384 / f32(163840000.0)) * 48000.0)) + 1
    words[20] = scaled(normalized_q30(20, 0, 100), 0x7FFFFFFF)
    hall = tables()[0]
    s = f32(30 * 16384 / 1638400.0)
    for stage in range(4):
        gain = hall[stage][29]  # 3.0 s is entry 29 exactly
        words[24 + 8 * stage] = gain if stage % 2 == 0 else -gain
        words[28 + 8 * stage] = fixed(f32(s * f32(HALL_DAMPING[stage])), 31)
    shelves(table, words, 56, 72)
    words[88] = 0x7FFFFFFF
    for at in (92, 96, 100, 104):
        words[at] = 0
    return words


def main(golden, table_source):
    return compare(defaults(exp2_table(table_source)), golden_words(golden, "defaults", 108), (8, 56, 72))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
