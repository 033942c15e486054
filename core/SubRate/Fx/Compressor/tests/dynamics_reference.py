#!/usr/bin/env python3
"""Recomputes the default block of the compressor, the expander and the gate
in single precision, from the design rules, and compares it word for word
with the "defaults" step of each golden file.

  dynamics_reference.py COMPRESSOR_GOLDEN EXPANDER_GOLDEN GATE_GOLDEN

Bytes a tick does not write keep the golden run's 0xEE fill.
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ("../../Util/tests/oracle", "../../tests"):
    sys.path.insert(0, os.path.join(HERE, folder))
from fx_util_oracle import f32, trunc_int32, add, sub, mul, div, peaking_info, peaking  # noqa: E402
from read_effect_slot import golden_step, signed  # noqa: E402

EFFECT_AT = 32
FILL = 0xEE
Q31_MAX = 0x7FFFFFFF
EXP2 = [f32(2.0 ** (i / 256.0)) for i in range(257)]
LOG2_10_OVER_48_Q34 = 1188964352
DB_TENTHS_TO_EXP2_Q36 = 1141405802


def fixed(x, bits):
    return trunc_int32(mul(x, float(1 << bits)))


def level(tenths):
    """10^(dB/20) of a level in tenths of a dB: the exp2 table with 18 bits of interpolation."""
    if tenths <= -850:
        return 0.0
    e26 = (tenths * DB_TENTHS_TO_EXP2_Q36) >> 10
    whole, index = e26 >> 26, (e26 >> 18) & 0xFF
    weight = f32((e26 & 0x3FFFF) / 262144.0)
    mantissa = add(EXP2[index], mul(weight, sub(EXP2[index + 1], EXP2[index])))
    return f32(math.ldexp(mantissa, whole))


def smoothing(t_q14, scale, lag_q14):
    """The per-sample factor 10^(-1 / (48 (t - lag))) by the rounded quotient and the exp2 table."""
    d = t_q14 - scale * lag_q14
    if d <= 0:
        return 0.0
    q = (scale * LOG2_10_OVER_48_Q34 * 16384 + d // 2) // d
    y = -(q >> 10)
    whole, fraction = y >> 24, y & ((1 << 24) - 1)
    j, r = fraction >> 16, fraction & 0xFFFF
    v = add(EXP2[j], mul(f32(r / 65536.0), sub(EXP2[j + 1], EXP2[j])))
    return 0.0 if whole <= -32 else f32(math.ldexp(v, whole))


def one_minus(c):
    return fixed(sub(1.0, c), 31)


def words_of(block):
    """Little-endian words of a block given as a byte list (None: not written)."""
    out = {}
    for offset in range(0, len(block), 4):
        raw = bytes(FILL if b is None else b for b in block[offset:offset + 4])
        out[offset] = struct.unpack("<i", raw)[0]
    return out


class Block:
    def __init__(self, size):
        self.bytes = [None] * size

    def word(self, offset, value):
        self.bytes[offset:offset + 4] = list(struct.pack("<i", value))

    def byte(self, offset, value):
        self.bytes[offset] = value & 0xFF


def dynamics(compressor):
    """The compressor's or the expander's defaults."""
    b = Block(108)
    b.word(0, Q31_MAX)  # wet/dry 100 %, linear
    b.word(4, 0)
    b.word(8, fixed(level(0), 31))
    b.word(12, fixed(level(50), 27 if compressor else 19))
    b.word(16, fixed(level(0), 31))
    for offset in (20, 24, 28, 32):
        b.word(offset, 0x5A827999)  # "L/R Mix", RMS
    attack, release = (4500, 500) if compressor else (200, 1000)
    b.word(36, one_minus(smoothing(attack * 16384, 100, 7459)))
    b.word(40, one_minus(smoothing(release * 16384, 10, 7459)))
    b.byte(44, 0)
    b.byte(45, 0)
    b.word(48, 0)
    b.word(52, 0)
    t, w = (-20.0, 20.0) if compressor else (-24.0, 20.0)
    b.word(56, fixed(w, 21))
    if compressor:
        inverse = fixed(div(163840.0, f32(40 * 16384)), 31)
        slope = Q31_MAX - inverse
        b.word(60, fixed(sub(t, mul(0.5, w)), 21))
        b.word(64, fixed(add(t, mul(0.5, w)), 21))
        b.word(68, trunc_int32(div(f32(slope), add(w, w))))
        b.word(72, slope)
    else:
        r = 2.0
        b.word(60, fixed(add(t, mul(0.5, w)), 21))
        b.word(64, fixed(sub(t, mul(0.5, w)), 21))
        b.word(68, fixed(div(-sub(1.0, r), add(w, w)), 21))
        b.word(72, fixed(sub(1.0, r), 21))
    b.word(76, 1)  # filter off: shift 1, unity
    b.word(80, 0x40000000)
    for offset in (84, 88, 92, 96):
        b.word(offset, 0)
    for offset in (100, 101, 102):
        b.byte(offset, 0)  # "Effect Input"
    return b.bytes


def gate():
    b = Block(120)
    b.word(0, Q31_MAX)
    b.word(4, 0)
    b.word(8, 0x40000000)
    percent = div(f32(50 * 16384), 16384.0)
    b.word(12, trunc_int32(add(mul(percent, -21037570.0), 2147483648.0)))
    b.word(16, 0x7FF70000)
    b.word(20, 0x0CCCCC00)
    b.word(24, 0x06666600)
    b.word(28, one_minus(smoothing(50 * 16384, 100, 0)))
    b.word(32, one_minus(smoothing(300 * 16384, 10, 0)))
    on, off = Q31_MAX, 0
    for offset, value in ((36, on), (40, off), (44, off), (48, off), (52, on), (56, off), (60, off), (64, 0),
                          (68, 0), (72, off), (76, on), (80, off), (84, on), (88, fixed(level(0), 31))):
        b.word(offset, value)
    t, c = peaking_info(div(f32(100 * 16384), 16384.0), div(f32(50 * 16384), 163840.0))
    shift, coefficients = peaking(t, c, 1.0)
    b.bytes[92:96] = [shift, 0, 0, 0]
    for i, value in enumerate(coefficients):
        b.word(96 + 4 * i, value)
    for offset in (116, 117, 118):
        b.byte(offset, 0)
    return b.bytes


def golden_block(path, size):
    words = golden_step(path, "defaults")
    return {o: signed(words[EFFECT_AT + o]) for o in range(0, size, 4)}


def compare_defaults(effects):
    """Each (name, block, golden path) of `effects`: the reference block
    against the golden "defaults" step, word for word; 1 where any differs."""
    failures = 0
    for name, block, path in effects:
        expected = words_of(block)
        got = golden_block(path, len(block))
        for offset in sorted(expected):
            if expected[offset] != got[offset]:
                failures += 1
                print("%s word %d: reference %08X, golden %08X" % (name, offset, expected[offset] & 0xFFFFFFFF,
                                                                   got[offset] & 0xFFFFFFFF))
    print("%d words differ" % failures)
    return 1 if failures else 0


def main(compressor_path, expander_path, gate_path):
    return compare_defaults((("Compressor", dynamics(True), compressor_path),
                             ("Expander", dynamics(False), expander_path), ("Gate", gate(), gate_path)))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
