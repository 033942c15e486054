"""Small helpers the generators share."""
import math
import os
import struct
import wave

RATE = 48000


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def write_wave(path, frames, width=2, rate=RATE):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(frames)
    os.replace(tmp, path)


def clip16(value):
    return max(-32768, min(32767, int(round(value))))


def pcm16(samples):
    return struct.pack("<%dh" % len(samples), *(clip16(s) for s in samples))


def note_frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


class Noise:
    """A deterministic noise source, so every run writes the same bytes."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / float(1 << 23) - 1.0


def additive_cycle(length, amplitudes, phase=0.0):
    """One cycle of `length` samples from harmonic amplitudes 1, 2, ..."""
    out = []
    for i in range(length):
        x = 2.0 * math.pi * i / length
        out.append(sum(a * math.sin((h + 1) * x + phase * h) for h, a in enumerate(amplitudes) if a))
    return out
