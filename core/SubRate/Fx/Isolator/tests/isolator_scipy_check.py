#!/usr/bin/env python3
"""Checks the isolator's crossover sections against scipy's second-order
design: the analogue low-pass and high-pass prototypes at the prewarped
corner, through the bilinear transform at 48 kHz. The sections' alpha =
sin(w) / 1.414 is sin(w) / (2 Q) with 2 Q = 1.414.

  isolator_scipy_check.py WORDS_FILE

Each line: a frequency in Hz and the 12 words of its two sections (the
low-pass first), each section a shift and b0, b1, b2, a1, a2 in Q23, with
the feedback terms as the DSP adds them."""
import math
import sys

from scipy import signal

FS = 48000.0
Q = 1.414 / 2.0


def design(f, kind):
    w0 = 2.0 * FS * math.tan(math.pi * f / FS)
    numerator = [0.0, 0.0, w0 * w0] if kind == "low" else [1.0, 0.0, 0.0]
    b, a = signal.bilinear(numerator, [1.0, w0 / Q, w0 * w0], fs=FS)
    return list(b / a[0]), list(a / a[0])


def main(path):
    worst, failures = 0.0, 0
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        f = float(fields[0])
        words = [int(v) for v in fields[1:]]
        for kind, section in (("low", words[0:6]), ("high", words[6:12])):
            if section[0] != 8:
                print("FAIL %s-pass at %g Hz: shift %d" % (kind, f, section[0]))
                failures += 1
            b0, b1, b2, a1, a2 = (w / 2.0 ** 23 for w in section[1:])
            b, a = design(f, kind)
            ours = [b0, b1, b2, -a1, -a2]
            theirs = b + a[1:]
            for mine, reference in zip(ours, theirs):
                worst = max(worst, abs(mine - reference))
                if abs(mine - reference) > 1e-4:
                    print("FAIL %s-pass at %g Hz: %s against %s" % (kind, f, ours, theirs))
                    failures += 1
                    break
    print("largest difference %.2e, %d sections differ" % (worst, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
