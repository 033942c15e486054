# An independent port of the quantize and smooth processes' arithmetic, in
# the order and precision the processes use (single precision emulated by
# rounding every operation through a 32-bit float). Reads the CSV the voice
# list test writes: the LFO's output per step and the processor's output;
# exits 1 on the first difference.
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def trunc_q14(v):
    q = int(f32(v * 16384.0))
    return max(-32768, min(32767, q))


def quantize(n, x):
    q = int((float(f32(n)) + 1.0) * x)
    q = max(-n, min(n, q))
    return f32(f32(q) * f32(1.0 / n))


def coefficient(steps):
    if steps <= 0:
        return 1.0
    return f32(1.0 - f32(2.0 ** f32(f32(-4.6051702) / steps)))


def main(path):
    steps = attack = decay = 0
    m = 0.0
    ok = True
    checked = 0
    with open(path) as rows:
        for line in rows:
            f = line.strip().split(",")
            if f[0] == "run":
                steps, attack, decay = int(f[2]), int(f[3]), int(f[4])
                continue
            lfo, out = int(f[2]), int(f[3])
            x = f32(lfo * f32(1.0 / 16384.0))
            if f[0] == "note":
                # Each process starts from the processor's source value.
                m = x
            # Between processes the value is Q14 again.
            q = f32(trunc_q14(quantize(steps, x)) * f32(1.0 / 16384.0))
            t = attack if q >= m else decay
            k = coefficient(t)
            m = f32(f32(q * k) + (1.0 - k) * m)
            expected = trunc_q14(m)
            checked += 1
            if expected != out:
                print(f"run at {line.strip()} (step {checked}, t {t}, m {m!r}, q {q!r}): expected {expected}, got {out}")
                ok = False
                break
    if checked < 1000:
        print("too few steps")
        ok = False
    return 0 if ok else 1


sys.exit(main(sys.argv[1]))
