"""Tone-generator cards, vibrato wave and key contacts of the two combo organs.

Each organ reads <root>/ComboOrgan/<model>/: ToneGenerator/<note><n>.wav (one
single cycle per octave, 16-bit mono, numbers from 2; the first `full` cards
hold seven waves, the others six), Vibrato/Vibrato1.wav and
KeyContacts/NoteOn|NoteOff/note-on-clean.wav, note-on-<x>-slow-<n>.wav,
note-on-<x>-fast-<n>.wav (8-bit).
"""
import math
import os

from .common import Noise, additive_cycle, pcm16, write_wave

CARD_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
WAVE_LENGTH = 256
OCTAVES = 7

# (folder, full cards, harmonic amplitude of harmonic h in octave o)
MODELS = [
    # Transistor combo: a narrow pulse, softened in the top octaves.
    ("ComboCompact", 1, lambda h, o: (1.0 / h) * (0.35 if h % 2 == 0 else 1.0) * (0.82 ** (o * h / 6.0))),
    # Divider organ: a bright sawtooth for every octave.
    ("JexBelvontaine", 12, lambda h, o: (1.0 / h) * (0.9 ** (o * h / 8.0))),
]


def card_waves(card, amplitude, count):
    waves = []
    for octave in range(count):
        # Harmonics that would pass the card's top frequency are left out.
        top = max(1, min(48, int(24 / (1 + octave * 0.5))))
        amps = [amplitude(h, octave) for h in range(1, top + 1)]
        cycle = additive_cycle(WAVE_LENGTH, amps)
        peak = max(abs(s) for s in cycle) or 1.0
        waves.append([s * 26000.0 / peak for s in cycle])
    return waves


def contact(noise, frames, bounces, level):
    out = bytearray()
    for i in range(frames):
        envelope = math.exp(-6.0 * i / frames)
        burst = 1.0 + sum(math.exp(-abs(i - b) / 12.0) for b in bounces)
        value = noise.next() * envelope * burst * level
        out.append(max(0, min(255, int(128 + value * 127))))
    return bytes(out)


def write_key_contacts(folder, seed):
    noise = Noise(seed)
    for sub, prefix in (("NoteOn", "note-on-"), ("NoteOff", "note-off-")):
        base = os.path.join(folder, sub)
        write_wave(os.path.join(base, prefix + "clean.wav"), contact(noise, 240, [], 0.35), width=1)
        for n in range(1, 4):
            write_wave(os.path.join(base, "%s%c-slow-%d.wav" % (prefix, "abc"[n - 1], n)),
                       contact(noise, 1200 + 300 * n, [200 * n, 500 + 150 * n], 0.45), width=1)
            write_wave(os.path.join(base, "%s%c-fast-%d.wav" % (prefix, "abc"[n - 1], n)),
                       contact(noise, 360 + 60 * n, [40 * n], 0.6), width=1)


def write(root):
    written = 0
    for index, (model, full, amplitude) in enumerate(MODELS):
        folder = os.path.join(root, "ComboOrgan", model)
        tone = os.path.join(folder, "ToneGenerator")
        for card, name in enumerate(CARD_NAMES):
            count = OCTAVES if card < full else OCTAVES - 1
            for k, samples in enumerate(card_waves(card, amplitude, count)):
                write_wave(os.path.join(tone, "%s%d.wav" % (name, k + 2)), pcm16(samples))
                written += 1
        vibrato = [math.sin(2 * math.pi * i / 1024) * 32000 for i in range(1024)]
        write_wave(os.path.join(folder, "Vibrato", "Vibrato1.wav"), pcm16(vibrato))
        write_key_contacts(os.path.join(folder, "KeyContacts"), 0xC0 + index)
    return "combo organs: %d card waves" % written
