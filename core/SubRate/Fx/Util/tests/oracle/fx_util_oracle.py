#!/usr/bin/env python3
"""Recomputes every record FxUtilDump prints, rounding each step to single
precision, and fails on the first word that differs.

The formulas are written here from the design rules, not from the C++ code:
peaking biquad, Orfanidis and all-pass (Osku) first-order shelves, the
block-fixed conversion and the two-algorithm pre-EQ at 500 Hz and 1500 Hz.
"""
import math
import struct
import subprocess
import sys


def f32(x):
    """Nearest single-precision value (round to nearest, ties to even)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def trunc_int32(x):
    """Toward zero, saturated to int32, NaN as 0."""
    if math.isnan(x):
        return 0
    if x >= 2147483648.0:
        return 2147483647
    if x <= -2147483648.0:
        return -2147483648
    return int(math.trunc(x))


def sat32(x):
    return max(-2147483648, min(2147483647, x))


K_W = f32(0.000130899687)  # 2 pi / 48000
K_HALF_W = f32(0.0000654498435)  # pi / 48000
HALF_PI = f32(1.57079637)
CAP_ANGLE = f32(1.49225652)
CAP_TAN = f32(12.7062063)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f32(a / b)


def block_fixed(terms):
    """terms: list of (value, negated). Returns (shift, words)."""
    largest = 0.0
    for v, _ in terms:
        if math.isinf(v):
            largest = math.inf
            break
        if not math.isnan(v) and abs(v) > largest:
            largest = abs(v)
    if math.isinf(largest):
        shift = 31
    else:
        shift = min(max(math.frexp(largest)[1] if largest != 0.0 else 0, 0), 31)
    scale = float(1 << (31 - shift))
    words = []
    for v, negated in terms:
        w = trunc_int32(mul(v, scale))
        words.append(sat32(-w) if negated else w)
    return shift, words


def peaking_info(f, q):
    w = mul(f, K_W)
    x = div(w, add(q, q))
    t = CAP_TAN if x > CAP_ANGLE else f32(math.tan(x))
    c = f32(math.cos(w))
    return t, c


def peaking(t, c, g):
    two_c = mul(2.0, c)
    if g >= 1.0:
        d = add(1.0, t)
        gt = mul(g, t)
        return block_fixed([(div(add(1.0, gt), d), False), (div(-two_c, d), False),
                            (div(sub(1.0, gt), d), False), (div(two_c, d), False),
                            (-div(sub(1.0, t), d), False)])
    u = div(t, g)
    d = add(1.0, u)
    return block_fixed([(div(add(1.0, t), d), False), (div(-two_c, d), False),
                        (div(sub(1.0, t), d), False), (div(two_c, d), False),
                        (-div(sub(1.0, u), d), False)])


def orfanidis_low_t(f):
    return f32(math.tan(mul(f, K_HALF_W)))


def orfanidis_high_t(f):
    return f32(math.tan(sub(HALF_PI, mul(f, K_HALF_W))))


def orfanidis(t, g, high):
    if g >= 1.0:
        d = add(1.0, t)
        gt = mul(g, t)
        b0, b1, a1 = div(add(1.0, gt), d), div(sub(1.0, gt), d), div(sub(1.0, t), d)
    else:
        u = div(t, g)
        d = add(1.0, u)
        b0, b1, a1 = div(add(1.0, t), d), div(sub(1.0, t), d), div(sub(1.0, u), d)
    # Low: b1 stored negated; high: -a1 stored negated.
    if high:
        return block_fixed([(b0, False), (b1, False), (a1, True)])
    return block_fixed([(b0, False), (b1, True), (a1, False)])


def osku_a(f):
    w = mul(f, K_W)
    return div(sub(f32(math.sin(w)), 1.0), f32(math.cos(w)))


def osku(a, g, high):
    k = div(1.0, g) if g > 1.0 else g
    p = add(a, 1.0)
    m = sub(a, 1.0)
    if high:
        n = add(mul(k, m), p)
        d = sub(p, mul(k, m))
    else:
        n = add(mul(k, p), m)
        d = sub(mul(k, p), m)
    if g > 1.0:
        return block_fixed([(div(2.0, d), False), (div(mul(2.0, a), d), False), (div(n, d), True)])
    return block_fixed([(div(d, 2.0), False), (div(n, 2.0), False), (a, True)])


CHEBY_SINH_V = f32(0.223589137)
CHEBY_DC_GAIN = f32(0.944060862)
# -2 sin and cos of (2k - 1) pi / 16.
CHEBY_POLES = [(f32(-0.390180647), f32(0.980785251)), (f32(-1.11114049), f32(0.831469595)),
               (f32(-1.66293919), f32(0.555570245)), (f32(-1.96157050), f32(0.195090324))]


def cheby8_t(f):
    return f32(math.tan(f32(f * math.pi / 48000.0)))


def cheby8(t):
    """The four bilinear sections of the eighth-order Chebyshev type I lowpass."""
    s = mul(t, CHEBY_SINH_V)
    s2 = mul(s, s)
    sections = []
    for k, (a, b_) in enumerate(CHEBY_POLES):
        w = mul(t, b_)
        d = add(s2, mul(w, w))
        p = mul(s, a)
        den = add(d, sub(1.0, p))
        b = div(d, den)
        if k == 0:
            b = mul(b, CHEBY_DC_GAIN)
        a1 = div(mul(2.0, sub(d, 1.0)), den)
        a2 = div(add(d, add(p, 1.0)), den)
        sections.append(block_fixed([(b, False), (mul(2.0, b), False), (b, False), (-a1, False), (-a2, False)]))
    return sections


def hexf(s):
    return float.fromhex(s)


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    pre = {
        "osku-low": osku_a(f32(500.0)),
        "osku-high": osku_a(f32(1500.0)),
        "orf-low": orfanidis_low_t(f32(500.0)),
        "orf-high": orfanidis_high_t(f32(1500.0)),
    }
    counts = {}
    failures = 0
    for number, line in enumerate(out.splitlines(), 1):
        p = line.split()
        kind = p[0]
        if kind == "peak":
            f, q, g, t, c = map(hexf, p[1:6])
            et, ec = peaking_info(f, q)
            expected_terms = (et, ec)
            got_terms = (t, c)
            expected = peaking(et, ec, g)
            got = (int(p[6]), [int(x) for x in p[7:12]])
        elif kind in ("orfanidis-low", "orfanidis-high", "osku-low", "osku-high"):
            f, g, term = map(hexf, p[1:4])
            if kind == "orfanidis-low":
                et = orfanidis_low_t(f)
                expected = orfanidis(et, g, False)
            elif kind == "orfanidis-high":
                et = orfanidis_high_t(f)
                expected = orfanidis(et, g, True)
            else:
                et = osku_a(f)
                expected = osku(et, g, kind == "osku-high")
            expected_terms = (et,)
            got_terms = (term,)
            got = (int(p[4]), [int(x) for x in p[5:8]])
        elif kind in ("leq", "heq"):
            eq_type = int(p[1])
            g = hexf(p[2])
            if kind == "leq":
                expected = osku(pre["osku-low"], g, False) if eq_type == 0 else orfanidis(pre["orf-low"], g, False)
            else:
                expected = osku(pre["osku-high"], g, True) if eq_type == 0 else orfanidis(pre["orf-high"], g, True)
            expected_terms = got_terms = ()
            got = (int(p[3]), [int(x) for x in p[4:7]])
        elif kind == "cheby8":
            f, t = map(hexf, p[1:3])
            et = cheby8_t(f)
            expected_terms = (et,)
            got_terms = (t,)
            flat = [int(x) for x in p[3:27]]
            got = [(flat[6 * i], flat[6 * i + 1:6 * i + 6]) for i in range(4)]
            expected = (cheby8(et), None)
            counts[kind] = counts.get(kind, 0) + 1
            if expected_terms != got_terms or expected[0] != got:
                failures += 1
                if failures <= 20:
                    print(f"line {number}: {line}\n  expected t {et.hex()} sections {expected[0]}")
            continue
        else:
            print(f"line {number}: unknown record {kind!r}")
            return 1
        counts[kind] = counts.get(kind, 0) + 1
        if expected_terms != got_terms or (expected[0], expected[1]) != got:
            failures += 1
            if failures <= 20:
                print(f"line {number}: {line}\n  expected terms {[t.hex() for t in expected_terms]} "
                      f"shift {expected[0]} words {expected[1]}")
    for kind in ("peak", "orfanidis-low", "orfanidis-high", "osku-low", "osku-high", "leq", "heq", "cheby8"):
        if counts.get(kind, 0) == 0:
            print(f"no {kind} records")
            return 1
    print(f"{sum(counts.values())} records, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
