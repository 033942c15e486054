#!/usr/bin/env python3
"""Prints the 54 words of the overdrive/wah block after a tick of defaults,
recomputed in single precision from the block description (the peaking and
shelf designs, levels and wet/dry law of the EQ reference)."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from eq_filter_reference import (biquad, f32, fix, level, linear_gain, linear_wet_dry,  # noqa: E402
                                 normalized_q30, orfanidis, orfanidis_low_t, peaking, peaking_info, scaled)

Q31_MAX = 0x7FFFFFFF


def voicing(hz, q, db):
    gain = f32(math.pow(10.0, f32(f32(db) / 20.0)))
    t, c = peaking_info(f32(hz), f32(q))
    shift, w = peaking(t, c, gain)
    return biquad(shift, *w)


def mid(hz, q_tenths, gain_tenths):
    t, c = peaking_info(f32(float(hz << 14) / 16384.0), f32(float(q_tenths << 14) / 163840.0))
    shift, w = peaking(t, c, linear_gain(gain_tenths << 14))
    return biquad(shift, *w)


def main():
    words = linear_wet_dry(normalized_q30(100, 0, 100))
    words.append(0x1CCC0000)
    pre_low_cut = f32(float(50 << 14) / 1638400.0)
    words.append(fix(f32(1.0 - f32(pre_low_cut * 0.023406982421875)), 31))
    words.append(scaled(normalized_q30(50, 1, 100), Q31_MAX))
    words += [0, Q31_MAX]  # wah off; "Sweep Range" -100 % at pedal 0
    words += [Q31_MAX, 0, Q31_MAX, 0]
    words.append(1)  # speaker simulation byte
    words.append(0)  # direct mix
    words.append(fix(level(-200), 31))
    shift, (b0, b1, a1) = orfanidis(orfanidis_low_t(f32(float(100 << 14) / 16384.0)), linear_gain(120 << 14),
                                    False)
    words += [shift, b0, b1, a1]
    words += mid(3400, 10, 30) + mid(11000, 50, -130)
    words += voicing(2000.0, 3.2, -7.0) + voicing(3200.0, 3.9, 12.0)
    words += voicing(5000.0, 2.2, 6.0) + voicing(11800.0, 1.2, -12.0)
    assert len(words) == 54, len(words)
    print(" ".join(str(w) for w in words))
    return 0


if __name__ == "__main__":
    sys.exit(main())
