"""The electric piano's wave-motion files, <root>/WaveMotion/<type>.wmss.

Every file maps keys 21..108 in steps of three semitones, two velocity
points each, to sounds of four harmonic frames (bright at the strike,
mellower as the tine settles) and a short strike noise; the release list
points at the soft sounds, whose noise is the damper's thump.
"""
import math
import os
import struct

from .common import Noise, write_bytes

FRAME_VALUES = 513
FRAMES_PER_SOUND = 4
NOISE_LENGTH = 480
KEYS = list(range(21, 109, 3))
VELOCITIES = (40, 127)
# File name, tine brightness, bell (second partial), bark (odd drive)
TYPES = [
    ("RhodesMarkI.wmss", 0.55, 0.30, 0.25),
    ("RhodesMarkII.wmss", 0.50, 0.28, 0.20),
    ("RhodesMarkV.wmss", 0.60, 0.35, 0.30),
    ("RhodesDyno.wmss", 0.75, 0.45, 0.20),
    ("Wurlitzer200.wmss", 0.65, 0.10, 0.55),
    ("Wurlitzer200A.wmss", 0.60, 0.12, 0.50),
]
FRAME_START = (0, 40, 200, 900)


def frame(brightness, bell, bark, velocity, age):
    soft = 1.0 - 0.5 * (velocity < 64)
    fade = 0.5 ** age
    amps = [1.0, bell * fade * soft, bark * fade * soft * 0.8, 0, brightness * 0.2 * fade * soft,
            0, bark * 0.1 * fade * soft]
    values = []
    for i in range(FRAME_VALUES):
        x = 2.0 * math.pi * i / (FRAME_VALUES - 1)
        values.append(sum(a * math.sin((h + 1) * x) for h, a in enumerate(amps) if a))
    peak = max(abs(v) for v in values) or 1.0
    return struct.pack("<%dh" % FRAME_VALUES, *(int(v / peak * 24000) for v in values))


def sound_map(velocity, first_frame, first_noise, trim):
    record = bytearray(86)
    struct.pack_into("<b", record, 33, velocity)
    struct.pack_into("<b", record, 35, trim)
    struct.pack_into("<b", record, 36, 60)
    struct.pack_into("<i", record, 37, FRAMES_PER_SOUND)
    struct.pack_into("<i", record, 41, first_frame)
    struct.pack_into("<i", record, 61, NOISE_LENGTH)
    struct.pack_into("<i", record, 65, first_noise)
    struct.pack_into("<H", record, 70, 12000)
    struct.pack_into("<H", record, 72, 65535)
    return bytes(record)


def build(brightness, bell, bark, seed):
    noise = Noise(seed)
    # One frame set per velocity point, shared by all keys: the oscillator
    # sets the pitch, the frames the timbre.
    frame_list = b""
    frame_data = b""
    for v, velocity in enumerate(VELOCITIES):
        for age in range(FRAMES_PER_SOUND):
            frame_list += struct.pack("<i", FRAME_START[age]) + bytes(6)
            frame_data += frame(brightness, bell, bark, velocity, age)
    frames = len(VELOCITIES) * FRAMES_PER_SOUND
    noise_data = []
    for v in range(len(VELOCITIES)):
        for i in range(NOISE_LENGTH):
            noise_data.append(int(noise.next() * 9000 * math.exp(-8.0 * i / NOISE_LENGTH) * (0.5 + v)))
    sounds = b""
    key_maps = b""
    for k, key in enumerate(KEYS):
        first = k * len(VELOCITIES)
        for v, velocity in enumerate(VELOCITIES):
            sounds += sound_map(velocity, v * FRAMES_PER_SOUND, v * NOISE_LENGTH, -2 * v)
        # Note-on: both velocity points; release: the soft one.
        key_maps += struct.pack("<bbbHHB", key, len(VELOCITIES), 1, first, first, 0)
    count = len(KEYS) * len(VELOCITIES)
    header = bytearray(48)
    header[0:4] = b"WMMS"
    header[45] = 1
    out = bytes(header)
    out += b"KMAP" + bytes(4) + struct.pack("<H", len(KEYS)) + key_maps
    out += b"SMAP" + bytes(4) + struct.pack("<H", count) + sounds
    out += b"FLST" + bytes(4) + struct.pack("<I", frames) + frame_list
    out += b"FDAT" + bytes(4) + struct.pack("<I", frames) + frame_data
    out += b"SDAT" + bytes(4) + struct.pack("<I", len(noise_data)) + struct.pack(
        "<%dh" % len(noise_data), *noise_data)
    return out


def write(root):
    total = 0
    for index, (name, brightness, bell, bark) in enumerate(TYPES):
        data = build(brightness, bell, bark, 0x5EED + index)
        write_bytes(os.path.join(root, "WaveMotion", name), data)
        total += len(data)
    return "wave motion: %d files, %d bytes" % (len(TYPES), total)
