#!/usr/bin/env python3
"""Writes synthetic wave-motion (.wmss) files for the tests.

make_wmss.py OUT VARIANT writes one file. The good file has B = 2 blocks,
K = 5 key maps, S = 260 sound maps, F = 10 frames and N = 7 noise samples:

  key 60: note-on sounds 0, 1 (velocities 64, 127), release sound 4 (100)
  key 72: note-on sounds 2, 3 (64, 127)
  key 84: a note-on run 5, 6 past the sound maps (skipped), release sound 5 (50)
  key 96: note-on sounds 257, 258 (30, 90): both bytes of the 16-bit index
  key -3: a key outside 0-127 (rejected)

The variants spoil one thing each: fdat-short (FDAT count F - 1),
negative-blocks, frames-past-file, noise-past-file, frame-data-past-file,
key-maps-past-file, truncated, bad-magic, bad-tag. "small" is the good file
with one block, 6 sound maps, 2 frames and 3 noise samples; "small,V" is
variant V of it (the fuzz seeds).
"""
import struct
import sys

BLOCKS = 2
FRAMES = 10
NOISE = 7
SOUNDS = 260


def shrink():
    global BLOCKS, FRAMES, NOISE, SOUNDS
    BLOCKS, FRAMES, NOISE, SOUNDS = 1, 2, 3, 6


def sound_map(index, velocity):
    record = bytearray((index * 7 + i) & 0xFF for i in range(86))
    struct.pack_into('<b', record, 33, velocity)
    struct.pack_into('<b', record, 35, -6)         # -3 dB
    struct.pack_into('<b', record, 36, 40)         # release amount %
    struct.pack_into('<i', record, 37, 4)          # harmonic frames
    struct.pack_into('<i', record, 41, index % FRAMES)
    struct.pack_into('<i', record, 61, 3)          # noise length
    struct.pack_into('<i', record, 65, index % NOISE)
    struct.pack_into('<H', record, 70, 32768)
    struct.pack_into('<H', record, 72, 65535)
    return bytes(record)


def key_map(key, na, nr, sa, sr):
    # The 16-bit fields sit at the unaligned bytes 3-4 and 5-6.
    return struct.pack('<bbbHHB', key, na, nr, sa, sr, 0xEE)


def build(variant):
    blocks = -1 if variant == 'negative-blocks' else BLOCKS
    header = bytearray(b'WMMS' + bytes(range(4, 48)))
    if variant == 'bad-magic':
        header[0:4] = b'WMMX'
    struct.pack_into('<b', header, 45, blocks)

    key_maps = [
        key_map(60, 2, 1, 0, 4),
        key_map(72, 2, 0, 2, 0),
        key_map(84, 2, 1, SOUNDS - 1, 5),
        key_map(96, 2, 0, 257, 0),
        key_map(-3, 1, 0, 0, 0),
    ]
    key_count = 0xFFFF if variant == 'key-maps-past-file' else len(key_maps)
    kmap = b'KMAP' + b'\xAA' * 4 + struct.pack('<H', key_count) + b''.join(key_maps)

    velocities = {0: 64, 1: 127, 2: 64, 3: 127, 4: 100, 5: 50, 257: 30, 258: 90}
    sounds = b''.join(sound_map(i, velocities.get(i, 64)) for i in range(SOUNDS))
    smap = (b'SMAQ' if variant == 'bad-tag' else b'SMAP') + b'\xBB' * 4 + struct.pack('<H', SOUNDS) + sounds

    # frame-data-past-file: a frame list of 4000 entries whose B x F x 1026
    # bytes of frames the file does not hold.
    listed = 4000 if variant == 'frame-data-past-file' else FRAMES
    frame_count = 0x7FFFFFFF if variant == 'frames-past-file' else listed
    frames = b''.join(struct.pack('<i', i * 1000) + bytes(6) for i in range(listed))
    flst = b'FLST' + b'\xCC' * 4 + struct.pack('<i', frame_count) + frames

    fdat_count = listed - 1 if variant == 'fdat-short' else listed
    frame_bytes = bytes((i * 31 + 7) & 0xFF for i in range(BLOCKS * FRAMES * 1026))
    fdat = b'FDAT' + b'\xDD' * 4 + struct.pack('<i', fdat_count) + frame_bytes

    noise_count = 0x7FFFFFFF if variant == 'noise-past-file' else NOISE
    noise_bytes = bytes((i * 13 + 1) & 0xFF for i in range(BLOCKS * NOISE * 2))
    sdat = b'SDAT' + b'\xEE' * 4 + struct.pack('<i', noise_count) + noise_bytes

    data = bytes(header) + kmap + smap + flst + fdat + sdat + b'not read'
    if variant == 'truncated':
        data = data[:len(data) - 8 - 5]
    return data


def main():
    out, variants = sys.argv[1], sys.argv[2].split(',')
    if 'small' in variants:
        shrink()
    variant = variants[-1]
    with open(out, 'wb') as f:
        f.write(build(variant))


if __name__ == '__main__':
    main()
