"""Short demonstration songs, <root>/Internal/M27350/DemoSong/NN-<name>.mid.

Standard MIDI files of format 0 on channel 1, 480 ticks a quarter note,
composed here from chord progressions so that each shows one side of the
instrument: held organ chords, a piano ballad, a funky electric piano.
"""
import os
import struct

from .common import write_bytes

TICKS = 480


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def smf(events, tempo_bpm):
    """events: (tick, bytes) in any order; a note-off sorts before a note-on at one tick."""
    track = b"\x00\xff\x51\x03" + struct.pack(">I", int(60000000 / tempo_bpm))[1:]
    now = 0
    for tick, message in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        track += vlq(tick - now) + message
        now = tick
    track += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(track)) + track


def note(events, start, length, key, velocity):
    events.append((start, bytes([0x90, key, velocity])))
    events.append((start + length, bytes([0x80, key, 0])))


CHORDS = {
    "C": (48, 52, 55, 60), "Am": (45, 52, 57, 60), "F": (41, 53, 57, 60), "G": (43, 55, 59, 62),
    "Dm7": (50, 53, 57, 60), "G7": (43, 53, 59, 62), "Em": (40, 55, 59, 64), "E7": (40, 56, 59, 62),
}


def organ_song():
    events = []
    for bar, chord in enumerate(["C", "F", "G", "C", "Am", "Dm7", "G7", "C"]):
        start = bar * 4 * TICKS
        for key in CHORDS[chord]:
            note(events, start, 4 * TICKS - 20, key, 100)
        note(events, start, TICKS, CHORDS[chord][0] - 12, 110)
    events.append((0, bytes([0xB0, 64, 0])))
    return smf(events, 100)


def piano_song():
    events = []
    melody = [72, 71, 69, 67, 69, 71, 72, 74, 76, 74, 72, 71, 69, 67, 65, 64]
    for bar, chord in enumerate(["C", "Em", "Am", "F", "Dm7", "G7", "C", "C"]):
        start = bar * 4 * TICKS
        events.append((start, bytes([0xB0, 64, 127])))
        for i, key in enumerate(CHORDS[chord]):
            note(events, start + i * TICKS, 4 * TICKS - i * TICKS - 30, key, 60 + i * 5)
        events.append((start + 4 * TICKS - 10, bytes([0xB0, 64, 0])))
        for i in range(2):
            note(events, start + i * 2 * TICKS, 2 * TICKS - 40, melody[(bar * 2 + i) % len(melody)], 90)
    return smf(events, 76)


def ep_song():
    events = []
    for bar, chord in enumerate(["Dm7", "G7", "C", "Am", "Dm7", "G7", "E7", "Am"]):
        start = bar * 4 * TICKS
        for beat in (0, 3, 6, 10, 12):
            at = start + beat * TICKS // 4 * 1
            for key in CHORDS[chord][1:]:
                note(events, at, TICKS // 3, key, 70 + (beat % 3) * 15)
        note(events, start, TICKS * 2, CHORDS[chord][0] - 12, 100)
        note(events, start + 2 * TICKS, TICKS, CHORDS[chord][0] - 5, 90)
    return smf(events, 96)


SONGS = [("01-Organ Chorale.mid", organ_song), ("02-Piano Ballad.mid", piano_song),
         ("03-Electric Groove.mid", ep_song)]


def folder(root):
    return os.path.join(root, "Internal", "M27350", "DemoSong")


def write(root):
    for name, make in SONGS:
        write_bytes(os.path.join(folder(root), name), make())
    return "demo songs: %d" % len(SONGS)
