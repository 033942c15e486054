#!/usr/bin/env python3
"""Recomputes the default tick of the bass amp, the guitar amp and the two
stereo cabinets in single precision and compares it word for word with the
words the effects wrote.

  amp_cabinet_reference.py WORDS_FILE

Each line of WORDS_FILE is an effect name and its block's words (signed,
from byte 0; bytes no step writes hold 0). The formulas are written from the
block descriptions, with the rows of the default models copied from the
table text."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Util", "tests", "oracle"))
from eq_filter_reference import (Q31_MAX, compare_blocks, fix, level, linear_gain,  # noqa: E402
                                 linear_wet_dry, normalized_q30, quarter_sine)
from fx_util_oracle import (add, block_fixed, div, f32, mul, orfanidis, orfanidis_high_t,  # noqa: E402
                            orfanidis_low_t, peaking, peaking_info, sub, trunc_int32)

QUARTER = 1 << 30


def phase(fraction):
    return trunc_int32(f32(min(max(fraction, 0.0), 1.0) * 1073741824.0))


def percent(value):
    """x(P): the Q14 of a whole percent over 1638400."""
    return div(f32(float(value << 14)), 1638400.0)


def tone_pole(f):
    f = min(f32(f), f32(11999.0)) if f > 0.0 else 0.0
    x = phase(div(mul(f, 4.0), 48000.0))
    return div(sub(1.0, quarter_sine(x)), quarter_sine(QUARTER - x))


def first_order(shift, words):
    return [shift] + words


def tone_hpf(f):
    p = tone_pole(f)
    g = div(add(1.0, p), 2.0)
    return first_order(*block_fixed([(g, False), (-g, False), (p, False)]))


def table_gain(db):
    return linear_gain(trunc_int32(mul(mul(f32(db), 10.0), 16384.0)))


def bass_amp_peq(f, width, gain_db):
    f, width, gain_db = f32(f), f32(width), f32(gain_db)
    g = table_gain(gain_db)
    k = sub(g, 1.0)
    turns = div(mul(f, 4.0), 48000.0)
    if f < 12000.0:
        x = phase(turns)
        s, c = quarter_sine(x), quarter_sine(QUARTER - x)
    elif f < 24000.0:
        x = phase(sub(turns, 1.0))
        s, c = quarter_sine(QUARTER - x), -quarter_sine(x)
    else:
        s = c = 0.0
    b = mul(width, g) if gain_db < 0.0 else width
    den = add(s, mul(2.0, b))
    a = div(sub(s, mul(2.0, b)), den)
    cc = div(mul(mul(4.0, b), c), den)
    half = div(mul(k, add(1.0, a)), 2.0)
    shift, words = block_fixed([(add(1.0, half), False), (-cc, False), (sub(-a, half), False), (cc, False),
                                (a, False)])
    return [shift] + words


def distance_q31(x):
    return fix(abs(sub(mul(2.0, x), 1.0)), 31)


def bass_amp():
    # Model 4 "Valve 2", cabinet 5 "Studio - 1x15"; drive 50, volume -9.1 dB,
    # bass 60, middle 50, mid range type 2, treble 70, presence 80.
    words = linear_wet_dry(normalized_q30(100, 0, 100))
    bass, middle, treble, presence = percent(60), percent(50), percent(70), percent(80)
    words += [134221824, distance_q31(bass), distance_q31(middle), distance_q31(treble), 1073774592]
    words += [fix(mul(presence, presence), 31), fix(level(-91), 31), 0, Q31_MAX]
    words += [0, 0, 634473378, 1, 0, 2]  # drive factor 0: no drive words
    words += [0, Q31_MAX, 0, 0]  # the input pass-through
    words += first_order(*orfanidis(orfanidis_low_t(f32(35.0)), table_gain(20.0), False))
    words += bass_amp_peq(740.0, 0.8, 11.0)
    words += first_order(*orfanidis(orfanidis_high_t(f32(3000.0)), table_gain(18.0), True))
    for band in ((520.0, 1.5, 0.0), (2500.0, 0.3, 6.0), (1000.0, 1.0, 0.0), (1000.0, 1.0, 0.0)):
        words += bass_amp_peq(*band)
    words += [5]
    return words


def interpolate(curve, x):
    s = mul(min(max(x, 0.0), 1.0), 30.0)
    i = min(int(s), 30)
    t = sub(s, float(i))
    return curve[i] if t == 0.0 else add(curve[i], mul(t, sub(curve[i + 1], curve[i])))


def low_cut(p):
    b0 = fix(div(add(1.0, p), 2.0), 31)
    return [0, b0, -b0, fix(p, 31)]


def drive_words(g):
    if not g > 0.0:
        return [0, 0]
    exponent = max(math.frexp(g)[1], 0)
    return [trunc_int32(f32(g * 2.0 ** (31 - exponent))), exponent]


def fixu(x, bits):
    v = f32(x * float(1 << bits))
    return 0 if not v > 0.0 else min(int(v), 0xFFFFFFFF)


def air_words(air, length1, gain1, length2, gain2):
    """Tap gains 1 and 2, then lengths 1 and 2, as signed words."""
    if air == 0.0:
        return [0, 0, 0, 0]
    s = add(air, 0.5)
    lengths = [fixu(min(f32(127.0), mul(s, f32(v))), 23) for v in (length1, length2)]
    return [fix(mul(s, f32(gain1)), 31), fix(mul(s, f32(gain2)), 31)] + [v - (1 << 32) if v >= 1 << 31 else v
                                                                         for v in lengths]


# Bass curve 2 of the guitar amp.
CURVE_2 = [f32(v) for v in (720.98, 657.08, 572.52, 485.11, 405.52, 337.78, 282.09, 237.01, 200.67, 171.31,
                            147.46, 127.96, 111.87, 98.50, 87.30, 77.83, 69.78, 62.88, 56.93, 51.77, 47.27,
                            43.32, 39.83, 36.75, 34.01, 31.56, 29.36, 27.40, 25.62, 24.04, 22.64)]


def guitar_amp():
    # Model 3 "JEX RM30TB" (drive exponent 13, bass curve 2, middle linear at
    # 72.3432 Hz, treble squared, a cut model); cabinet 5 "JEX RM30 - 2x12";
    # drive 75, volume -2.4 dB, bass 70, middle 80, treble 50, cut 40, air 50.
    words = linear_wet_dry(normalized_q30(100, 0, 100))
    cut, middle, treble, d = percent(40), percent(80), percent(50), percent(75)
    words += [0, fix(sub(mul(2.0, cut), mul(cut, cut)), 31), fix(middle, 31), fix(mul(treble, treble), 31)]
    words += [190037869] + drive_words(mul(mul(d, d), 8192.0))
    words += [fix(level(-24), 29), 146407424, 1 << 8, 390463488]
    words += air_words(percent(50), 52.0, 0.151520, 0.0, 0.0)
    words += low_cut(tone_pole(interpolate(CURVE_2, percent(70))))
    words += [fix(sub(1.0, tone_pole(f32(72.3432))), 31)]
    words += low_cut(tone_pole(f32(60.0)))
    for hz, q10, gain10 in ((40, 5, 120), (1000, 25, 0), (3400, 10, 30), (11000, 50, -130)):
        t, c = peaking_info(div(f32(float(hz << 14)), 16384.0), div(f32(float(q10 << 14)), 163840.0))
        shift, w = peaking(t, c, linear_gain(gain10 << 14))
        words += [shift] + w
    words += [3 | 5 << 8]
    return words


def stereo_guitar_cabinet():
    # Cabinet 0 "Tweed - 1x12": level 0.176986337, pole 0.984414101; air 50.
    words = linear_wet_dry(normalized_q30(100, 0, 100))
    p = f32(0.984414101)
    words += [fix(mul(level(0), f32(0.176986337)), 31), fix(p, 31), fix(div(add(1.0, p), 2.0), 31)]
    words += air_words(percent(50), 38.0, 0.182129, 0.0, 0.0)
    words += [0]
    return words


def stereo_bass_cabinet():
    # Cabinet 0 "LA - 4x10", the bipolar wet/dry at 100.
    words = linear_wet_dry(normalized_q30(100, -100, 100))
    words += [fix(level(0), 31), fix(f32(0.356059462), 31), 0]
    return words


REFERENCES = {
    "BassAmp": bass_amp,
    "GuitarAmp": guitar_amp,
    "StereoGuitarCabinet": stereo_guitar_cabinet,
    "StereoBassCabinet": stereo_bass_cabinet,
}


def main(path):
    return compare_blocks(path, REFERENCES)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
