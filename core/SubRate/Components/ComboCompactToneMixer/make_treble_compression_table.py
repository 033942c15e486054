#!/usr/bin/env python3
"""Writes the ZR-1 organ's treble busbar compression table as C++.

    make_treble_compression_table.py > ComboCompactTrebleCompressionTable.inc

t[b][n][j] is the factor by which n keys loading busbar j scale busbar b.
Each factor is written as 1 / (1 + h) with h >= 0 growing with n, so every
column lies in 0..1 and falls as n grows.

Own load (j == b): t = 0 at n = 0 (nothing sounds), 1 at n = 1. Beyond one
key, log h is piecewise linear in log(n - 1) through measured points of
busbars 0 and 5; the busbars between blend the two curves in log h by their
position, so the lowest busbar compresses hardest.

Cross load (j != b): t = 1 at n = 0 and h = c * n^r for n >= 1. c and r
depend on the distance |b - j| only; log c and r are linear in the distance
through the measurements at distances 1 and 4.
"""

import math
import sys

NUM_BUSBARS = 6
MAX_LOAD = 36

# Own-load measurements (n, t) of the outer busbars.
OWN_POINTS = {
    0: [(2, 0.7897), (4, 0.5519), (12, 0.2477), (36, 0.0929)],
    5: [(2, 0.8211), (36, 0.1151)],
}

# Cross-load measurements (distance, t at n = 1, t at n = 36).
CROSS_POINTS = [(1, 0.8726, 0.5444), (4, 0.9766, 0.8864)]


def h_of(t):
    return 1.0 / t - 1.0


def own_log_h(points, n):
    """log h at n >= 2, interpolated in log(n - 1), extrapolated by the
    nearest segment (a single point pair gives a power law)."""
    xs = [math.log(m - 1) for m, _ in points]
    ys = [math.log(h_of(t)) for _, t in points]
    x = math.log(n - 1)
    if len(xs) == 1:
        return ys[0]
    k = 0
    while k < len(xs) - 2 and x > xs[k + 1]:
        k += 1
    slope = (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k])
    return ys[k] + slope * (x - xs[k])


def own_factor(b, n):
    if n == 0:
        return 0.0
    if n == 1:
        return 1.0
    w = b / (NUM_BUSBARS - 1)
    log_h = (1 - w) * own_log_h(OWN_POINTS[0], n) + w * own_log_h(OWN_POINTS[5], n)
    return 1.0 / (1.0 + math.exp(log_h))


def cross_params(distance):
    (d0, t01, t036), (d1, t11, t136) = CROSS_POINTS
    def fit(t1, t36):
        c = h_of(t1)
        return math.log(c), math.log(h_of(t36) / c) / math.log(MAX_LOAD)
    lc0, r0 = fit(t01, t036)
    lc1, r1 = fit(t11, t136)
    u = (distance - d0) / (d1 - d0)
    return math.exp(lc0 + u * (lc1 - lc0)), r0 + u * (r1 - r0)


def cross_factor(b, j, n):
    if n == 0:
        return 1.0
    c, r = cross_params(abs(b - j))
    return 1.0 / (1.0 + c * n**r)


def factor(b, n, j):
    return own_factor(b, n) if j == b else cross_factor(b, j, n)


def main():
    out = sys.stdout
    out.write("// Written by make_treble_compression_table.py; do not edit.\n")
    out.write("// [busbar][load 0..36][loading busbar]\n")
    for b in range(NUM_BUSBARS):
        out.write("{\n")
        for n in range(MAX_LOAD + 1):
            row = ", ".join("%.7ff" % factor(b, n, j) for j in range(NUM_BUSBARS))
            out.write("    {%s},\n" % row)
        out.write("},\n")


if __name__ == "__main__":
    main()
