#!/usr/bin/env python3
"""Checks first-order high-pass records against scipy's first-order
Butterworth high-pass at 48 kHz, b = [g, -g], a = [1, -p]: the record holds
g, -g and p (the feedback as the DSP adds it), scaled by 2^(31 - shift).

  high_pass_scipy_check.py WORDS_FILE

Each line: the frequency in Hz, the shift and the words b0, b1, a."""
import sys

from scipy import signal

TOLERANCE = 1e-5


def main(path):
    failures, checked = 0, 0
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        f, shift = float(fields[0]), int(fields[1])
        b0, b1, a = (int(v) / float(1 << (31 - shift)) for v in fields[2:5])
        b, den = signal.butter(1, f, "high", fs=48000.0)
        expected = (b[0] / den[0], b[1] / den[0], -den[1] / den[0])
        for name, got, want in zip(("b0", "b1", "a"), (b0, b1, a), expected):
            checked += 1
            if abs(got - want) > TOLERANCE:
                failures += 1
                print("FAIL %.4f Hz %s: %.9f, scipy %.9f" % (f, name, got, want))
    print("%d coefficients checked, %d differ by more than %g" % (checked, failures, TOLERANCE))
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
