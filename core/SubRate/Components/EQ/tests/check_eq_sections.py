#!/usr/bin/env python3
"""Recomputes the EQ sections a test wrote, one per line, with the helper
math's single-precision reference, and fails on the first word that differs.

Line: kind (peak, low, high), frequency, Q, gain as hex floats, then the
shift and the words as written into the block.
"""
import importlib.util
import sys


def main():
    loader_info = importlib.util.spec_from_file_location("fx_util_oracle", sys.argv[1])
    oracle = importlib.util.module_from_spec(loader_info)
    loader_info.loader.exec_module(oracle)
    checked = 0
    failures = 0
    with open(sys.argv[2]) as lines:
        for number, line in enumerate(lines, 1):
            p = line.split()
            kind = p[0]
            f, q, g = (float.fromhex(x) for x in p[1:4])
            got = (int(p[4]), [int(x) for x in p[5:]])
            if kind == "peak":
                t, c = oracle.peaking_info(f, q)
                expected = oracle.peaking(t, c, g)
            elif kind == "low":
                expected = oracle.orfanidis(oracle.orfanidis_low_t(f), g, False)
            elif kind == "high":
                expected = oracle.orfanidis(oracle.orfanidis_high_t(f), g, True)
            else:
                print(f"line {number}: unknown section {kind!r}")
                return 1
            checked += 1
            if (expected[0], expected[1]) != got:
                failures += 1
                if failures <= 10:
                    print(f"line {number}: {line.strip()}\n  expected shift {expected[0]} words {expected[1]}")
    print(f"{checked} sections, {failures} differ")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
