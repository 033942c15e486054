#!/usr/bin/env python3
"""Writes the combo-organ WAV files the tests read into the given folder.

Well-formed files come from the wave module; damaged ones are put together
with struct so each differs from a good file in one field.
"""
import os
import struct
import sys
import wave


def write_wave(path, frames, width=2, channels=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(48000)
        w.writeframes(frames)


def pcm16(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def chunk(tag, payload, length=None):
    return tag + struct.pack("<I", len(payload) if length is None else length) + payload


def fmt(tag=1, channels=1, width=2, length=None):
    payload = struct.pack("<HHIIHH", tag, channels, 48000, 48000 * channels * width, channels * width, 8 * width)
    return chunk(b"fmt ", payload, length)


def riff(chunks, length=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if length is None else length) + body


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def card_sample(wave_index, s):
    # Distinct per wave and per position, both signs.
    return (s - 128) * (wave_index + 1) * 10 + wave_index


CARD_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def tone_sample(card, wave_index, s):
    return (card * 7919 + wave_index * 104729 + s * 31337) % 65536 - 32768


def write_tone_generator(folder, full_cards, skip=()):
    """Cards of 8 + card frames; returns the PCM the cards hold, in card order."""
    expected = b""
    for card, name in enumerate(CARD_NAMES):
        length = 8 + card
        for k in range(7 if card < full_cards else 6):
            w = [tone_sample(card, k, s) for s in range(length)]
            if name + str(k + 2) not in skip:
                write_wave(os.path.join(folder, "%s%d.wav" % (name, k + 2)), pcm16(w))
            expected += pcm16([w[-1]] + w + w[:2])
    return expected


def main(out):
    r = os.path.join(out, "reader")
    ten = pcm16(range(-5, 5))
    write_wave(os.path.join(r, "mono16.wav"), ten)
    write_wave(os.path.join(r, "stereo16.wav"), ten, channels=2)
    write_wave(os.path.join(r, "mono8.wav"), bytes([0x80, 0xFF, 0x00]), width=1)
    write_bytes(os.path.join(r, "float-tag.wav"), riff([fmt(tag=3), chunk(b"data", ten)]))
    write_bytes(os.path.join(r, "extensible-tag.wav"), riff([fmt(tag=0xFFFE), chunk(b"data", ten)]))
    good = riff([fmt(), chunk(b"data", ten)])
    write_bytes(os.path.join(r, "riff-beyond-file.wav"), riff([fmt(), chunk(b"data", ten)], len(good) - 8 + 1))
    write_bytes(os.path.join(r, "riff-exactly-file.wav"), good)
    write_bytes(os.path.join(r, "trailing-bytes.wav"), good + b"\x00junk\x07")
    write_bytes(os.path.join(r, "odd-data.wav"), riff([fmt(), chunk(b"data", bytes(7))]))
    write_bytes(os.path.join(r, "other-chunks.wav"),
                riff([chunk(b"LIST", b"INFOabcd"), fmt(), chunk(b"fact", b"\x0a\x00\x00\x00"), chunk(b"data", ten)]))
    write_bytes(os.path.join(r, "data-beyond-file.wav"), riff([fmt(), chunk(b"data", ten, 0x7FFFFFF0)]))
    write_bytes(os.path.join(r, "data-beyond-riff.wav"), riff([fmt(), chunk(b"data", ten, len(ten) + 2)]) + b"\x00\x00")
    write_bytes(os.path.join(r, "skipped-beyond-file.wav"),
                riff([chunk(b"LIST", b"", 0xFFFFFFF8), fmt(), chunk(b"data", ten)]))
    write_bytes(os.path.join(r, "fmt-short.wav"), riff([fmt(length=14), chunk(b"data", ten)]))
    write_bytes(os.path.join(r, "no-data.wav"), riff([fmt()]))
    write_bytes(os.path.join(r, "empty-data.wav"), riff([fmt(), chunk(b"data", b"")]))
    write_bytes(os.path.join(r, "one-byte-data.wav"), riff([fmt(), chunk(b"data", b"\x01")]))
    write_bytes(os.path.join(r, "not-wave.wav"), good[:8] + b"AVI " + good[12:])
    write_bytes(os.path.join(r, "empty.wav"), b"")
    write_bytes(os.path.join(r, "four-bytes.wav"), b"RIFF")
    write_bytes(os.path.join(r, "truncated.wav"), good[:30])

    # Card 1 ("C#"), waves 2 to 7 of 256 frames.
    for i in range(6):
        write_wave(os.path.join(out, "card", "C#%d.wav" % (i + 2)), pcm16([card_sample(i, s) for s in range(256)]))
    write_wave(os.path.join(out, "peak", "C2.wav"), pcm16([-32768] * 4))
    write_wave(os.path.join(out, "peak", "C3.wav"), pcm16([3, -1234, 1000, 7]))
    write_wave(os.path.join(out, "shortest", "D2.wav"), pcm16([1, 2]))
    write_wave(os.path.join(out, "longest", "D2.wav"), pcm16([5] * 734))
    write_wave(os.path.join(out, "too-short", "D2.wav"), pcm16([1]))
    write_wave(os.path.join(out, "too-long", "D2.wav"), pcm16([5] * 735))
    write_wave(os.path.join(out, "mismatch", "D2.wav"), pcm16([5] * 256))
    write_wave(os.path.join(out, "mismatch", "D3.wav"), pcm16([5] * 255))
    write_wave(os.path.join(out, "gap", "D2.wav"), pcm16([5] * 16))
    write_wave(os.path.join(out, "gap", "D4.wav"), pcm16([5] * 16))
    write_wave(os.path.join(out, "eight-bit", "D2.wav"), bytes([0x80] * 16), width=1)

    # Whole tone generators, and the PCM the loaded cards must hold.
    t = os.path.join(out, "tonegen")
    write_bytes(os.path.join(t, "zr1.expected"), write_tone_generator(os.path.join(t, "zr1"), 1))
    write_tone_generator(os.path.join(t, "zr1-no-c8"), 1, skip=("C8",))
    write_bytes(os.path.join(t, "jex.expected"), write_tone_generator(os.path.join(t, "jex"), 12))

    # Single samples: the vibrato wave and the frame-count limit.
    sm = os.path.join(out, "sample")
    write_wave(os.path.join(sm, "vibrato.wav"), pcm16([100, -200, 300, -400, 500]))
    write_wave(os.path.join(sm, "max-frames.wav"), pcm16([7] * 65535))
    write_wave(os.path.join(sm, "too-many-frames.wav"), pcm16([7] * 65536))
    write_wave(os.path.join(sm, "contact8.wav"), bytes([0x80, 0x81, 0x7F]), width=1)

    # Key contacts.
    on = os.path.join(out, "keycontacts", "NoteOn")
    write_wave(os.path.join(on, "note-on-clean.wav"), bytes([0x80, 0xFF, 0x00]), width=1)
    write_wave(os.path.join(on, "note-on-b-slow-2.wav"), bytes([0x81] * 40), width=1)
    write_wave(os.path.join(on, "note-on-a-slow-1.wav"), bytes([0x82] * 100), width=1)
    write_wave(os.path.join(on, "note-on-c-fast-1.wav"), pcm16([1, 2, 3]))  # 16-bit: skipped
    write_bytes(os.path.join(on, "note-on-d-fast-2.wav"), b"RIFF")  # damaged: skipped
    write_wave(os.path.join(on, "other-slow-1.wav"), bytes([0x80] * 5), width=1)  # wrong prefix
    off = os.path.join(out, "keycontacts", "NoteOff")
    write_wave(os.path.join(off, "note-off-clean.wav"), bytes([0x80] * 250), width=1)
    write_wave(os.path.join(off, "note-off-x-fast-1.wav"), bytes([0x80] * 7), width=1)
    # Every list filled, for the key's random picks.
    pick = os.path.join(out, "keypick", "NoteOn")
    write_wave(os.path.join(pick, "note-on-clean.wav"), bytes([0x80] * 4), width=1)
    for name in ("a-slow-1", "b-slow-2", "c-slow-3"):
        write_wave(os.path.join(pick, "note-on-%s.wav" % name), bytes([0x90] * 6), width=1)
    for name in ("a-fast-1", "b-fast-2"):
        write_wave(os.path.join(pick, "note-on-%s.wav" % name), bytes([0x70] * 5), width=1)
    stats = os.path.join(out, "stats")
    write_wave(os.path.join(stats, "NoteOn", "note-on-clean.wav"), bytes([0x80] * 100), width=1)
    write_wave(os.path.join(stats, "NoteOn", "note-on-1-slow-1.wav"), bytes([0x80] * 40), width=1)
    write_wave(os.path.join(stats, "NoteOff", "note-off-2-fast-9.wav"), bytes([0x80] * 250), width=1)


if __name__ == "__main__":
    main(sys.argv[1])
