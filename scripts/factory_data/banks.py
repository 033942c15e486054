"""Flat sample banks of the acoustic piano and the PCM synthesizer.

Each bank is written where the sound library keeps its collections:
<root>/Internal/Collections/Sample/00-BBBB/, holding the flat bank file (named
by the collection UUID), one monolithic PCM data file and the start-cache
file. Samples are 16-bit mono 48 kHz linear PCM; each has one start cache
(its first START_CACHE_BYTES bytes), copied into the start-cache file.

Multisample UUIDs (what a multisample set's layer selects): vendor "Tavu",
vendor index 0, kind 2, the bank number, the multisample's index below.
"""
import cmath
import json
import math
import os
import shutil
import struct
import subprocess
import tempfile
import uuid as uuidlib

from .common import RATE, Noise, note_frequency, write_bytes

START_CACHE_BYTES = 4096
VENDOR = b"Tavu"
KIND_SAMPLE = 1
KIND_MULTISAMPLE = 2
KIND_PCM = 4
COLLECTION_INDEX = 0xFFFFFFFF
START_CACHE_INDEX = 0xFFFFFFFE

PIANO_BANK = 1
SYNTH_BANK = 2


def tavu_uuid(kind, bank, index):
    raw = VENDOR + bytes([0, 0, 0, 0, 0, kind]) + struct.pack("<HI", bank, index)
    return str(uuidlib.UUID(bytes=raw))


def multisample_uuid(bank, index):
    return tavu_uuid(KIND_MULTISAMPLE, bank, index)


def bank_folder(root, bank):
    return os.path.join(root, "Internal", "Collections", "Sample", "00-%04X" % bank)


# --- sound sources --------------------------------------------------------------------

# How far a piano sample rings out: to -40 dB of its fundamental's start.
RING_OUT = math.log(100.0)
FADE_SECONDS = 0.05


def piano_tone(note, soft, seed, length=1.0):
    """A struck string: inharmonic partials, faster decay up the keyboard,
    a felt thump at the start. It rings out to silence and is played once:
    a piano voice that no key-up ends (an undamped string above the
    dampers, a sympathetic resonance) ends with its sample."""
    f = note_frequency(note)
    partials = []
    for h in range(1, 13):
        fh = f * h * math.sqrt(1 + 0.0004 * h * h)
        if fh > RATE * 0.45:
            break
        a = (1.0 / h ** (1.3 if soft else 0.9)) * (0.6 if h == 1 else 1.0)
        d = 1.5 + h * 0.6 + note / 24.0
        partials.append((a, cmath.exp(complex(-d, 2 * math.pi * fh) / RATE)))
    count = int(RATE * length * RING_OUT / (2.1 + note / 24.0))
    out = [0.0] * count
    # Each partial as a rotating, shrinking phasor.
    for a, step in partials:
        z = complex(a, 0.0)
        for i in range(count):
            out[i] += z.imag
            z *= step
    noise = Noise(seed)
    for i in range(min(400, count)):
        out[i] += noise.next() * 0.3 * (1 - i / 400.0)
    fade = min(count, int(RATE * FADE_SECONDS))
    for i in range(fade):
        out[count - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / fade)
    return out


def synth_tone(note, seconds, shape):
    f = note_frequency(note)
    count = int(RATE * seconds)
    top = max(1, int(RATE * 0.45 / f))
    out = []
    for i in range(count):
        x = 2 * math.pi * f * i / RATE
        if shape == "saw":
            v = sum(math.sin(h * x) / h for h in range(1, min(top, 30) + 1))
        elif shape == "square":
            v = sum(math.sin(h * x) / h for h in range(1, min(top, 30) + 1, 2))
        elif shape == "strings":
            v = sum(math.sin(h * x + 0.3 * math.sin(x * 0.01 * h)) / h ** 1.2 for h in range(1, min(top, 16) + 1))
        elif shape == "choir":
            v = sum((1.0 if h in (2, 3, 5) else 0.3) * math.sin(h * x) / h for h in range(1, min(top, 10) + 1))
        else:  # bell
            v = sum(math.sin(r * x) * math.exp(-i / RATE * (1 + r)) / (k + 1)
                    for k, r in enumerate((1.0, 2.76, 5.4, 8.93)) if r * f < RATE * 0.45)
        out.append(v)
    return out


def loop_points(note, count):
    """A loop of whole periods at the end of a sample."""
    period = RATE / note_frequency(note)
    cycles = max(1, int(2400 / period))
    length = int(round(cycles * period))
    return max(0, count - length), count


def to_pcm(samples, level=22000.0):
    peak = max(abs(s) for s in samples) or 1.0
    return struct.pack("<%dh" % len(samples), *(int(s / peak * level) for s in samples))


# --- bank layout ----------------------------------------------------------------------

PIANO_ROOTS = list(range(24, 109, 12))


def piano_bank():
    multisamples = []
    samples = []

    # Every piano sample plays once, to its end.
    def add(name, sources):
        zones = []
        for (bottom, top, key, pcm) in sources:
            zones.append((len(samples), bottom, top, key))
            samples.append((pcm, key, False))
        multisamples.append((name, zones))

    def spread(make):
        sources = []
        for k, key in enumerate(PIANO_ROOTS):
            bottom = 0 if k == 0 else key - 6
            top = 127 if k == len(PIANO_ROOTS) - 1 else key + 5
            sources.append((bottom, top, key, make(key)))
        return sources

    add("Grand Piano", spread(lambda key: to_pcm(piano_tone(key, False, key))))
    add("Grand Piano Una Corda", spread(lambda key: to_pcm(piano_tone(key, True, key + 1), 16000)))
    add("String Resonance", spread(lambda key: to_pcm(piano_tone(key, True, key + 2, 0.8), 9000)))
    noise = Noise(7)
    release = to_pcm([noise.next() * math.exp(-i / 300.0) for i in range(2400)], 6000)
    add("Note Release", [(0, 127, 60, release)])
    mech = to_pcm([noise.next() * math.exp(-i / 120.0) for i in range(1200)], 7000)
    add("Mechanical Noise", [(0, 127, 60, mech)])
    damper = to_pcm([noise.next() * math.exp(-i / 1500.0) * (1 - math.exp(-i / 50.0)) for i in range(7200)], 5000)
    add("Damper Noise", [(0, 127, 60, damper)])
    return "Factory Piano", multisamples, samples


SYNTH_SHAPES = [("Saw Wave", "saw", 0.25), ("Square Wave", "square", 0.25), ("Strings", "strings", 0.4),
                ("Choir Pad", "choir", 0.4), ("Bell", "bell", 0.8)]


def synth_bank():
    multisamples = []
    samples = []
    for name, shape, seconds in SYNTH_SHAPES:
        zones = []
        for k, key in enumerate(range(36, 97, 24)):
            bottom = 0 if k == 0 else key - 12
            top = 127 if key + 24 > 96 else key + 11
            zones.append((len(samples), bottom, top, key))
            samples.append((to_pcm(synth_tone(key, seconds, shape)), key, shape != "bell"))
        multisamples.append((name, zones))
    return "Factory Synth", multisamples, samples


# --- files ----------------------------------------------------------------------------

def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field_bytes(number, data):
    return varint(number << 3 | 2) + varint(len(data)) + data


def field_varint(number, value):
    return varint(number << 3) + varint(value) if value else b""


def monolithic_pcm(bank, index, collection_name, data):
    """An object file whose data starts at byte 64, its size at bytes 60-63."""
    payloads = b""
    for name in ("PCM", "padding", "ObjectInfo"):
        payloads += field_bytes(2, field_bytes(1, name.encode()) + field_varint(3, 1))
    info = field_varint(1, 1) + payloads
    head = VENDOR + struct.pack("<I", len(info)) + info
    padding = 56 - len(head)
    assert padding >= 0
    head += struct.pack("<I", padding) + bytes(padding) + struct.pack("<I", len(data))
    raw = uuidlib.UUID(tavu_uuid(KIND_PCM, bank, index)).bytes
    object_info = field_bytes(1, raw) + field_bytes(7, b"Tavu") + field_bytes(16, collection_name.encode())
    return head + data + struct.pack("<I", len(object_info)) + object_info


def write_bank(root, bank, flatc, schema):
    name, multisamples, samples = bank()
    number = PIANO_BANK if bank is piano_bank else SYNTH_BANK
    data = b""
    preload = b""
    sample_tables = []
    for pcm, key, loop in samples:
        offset = len(data)
        data += pcm
        frames = len(pcm) // 2
        last = offset + min(START_CACHE_BYTES, len(pcm)) - 1
        cache = {"preload_offset_bytes": len(preload), "first_byte": offset, "last_byte": last}
        preload += pcm[:last - offset + 1]
        loop_start, end = loop_points(key, frames) if loop else (0, frames)
        sample_tables.append({
            "data_location_type": "SampleDataSource",
            "data_location": {
                "pcm_file_index": 0, "file_offset_bytes": offset, "num_sample_frames": frames,
                "sample_rate": RATE, "sample_size_bytes": 2, "num_channels": 1,
                "base_pitch": 12 * math.log2(RATE) - 186.60896, "sample_start_caches": [cache],
            },
            "loop_start_offset_sample_frames": loop_start,
            "end_offset_sample_frames": end,
            "one_shot": not loop,
        })
    multi_tables = []
    for ms_name, zones in multisamples:
        multi_tables.append({
            "name": ms_name, "valid_start_offsets": 0,
            "key_zones": [{"sample_reference": {"sample_index": s}, "bottom_key": b, "top_key": t,
                           "original_key": k} for s, b, t, k in zones],
        })
    document = {"bank_number": number, "vendor_name": "Tavu", "bank_name": name,
                "multi_samples": multi_tables, "samples": sample_tables}
    folder = bank_folder(root, number)
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "bank.json")
        with open(source, "w") as f:
            json.dump(document, f)
        subprocess.run([flatc, "--binary", "-o", work, schema, source], check=True)
        with open(os.path.join(work, "bank.bin"), "rb") as f:
            flat = f.read()
    write_bytes(os.path.join(folder, tavu_uuid(KIND_PCM, number, 0)), monolithic_pcm(number, 0, name, data))
    write_bytes(os.path.join(folder, tavu_uuid(KIND_PCM, number, START_CACHE_INDEX)),
                monolithic_pcm(number, START_CACHE_INDEX, name, preload))
    # The bank file last: a bank is only found once its data files are whole.
    write_bytes(os.path.join(folder, tavu_uuid(KIND_SAMPLE, number, COLLECTION_INDEX)), flat)
    return len(flat) + len(data) + len(preload)


def write(root, flatc=None, schema=None):
    here = os.path.dirname(os.path.abspath(__file__))
    schema = schema or os.path.join(here, "..", "..", "core", "Bank", "PCM", "FlatSampleBank.fbs")
    flatc = flatc or shutil.which("flatc") or "flatc"
    total = write_bank(root, piano_bank, flatc, schema) + write_bank(root, synth_bank, flatc, schema)
    return "sample banks: 2, %d bytes" % total


PIANO_MULTISAMPLES = ["Grand Piano", "Grand Piano Una Corda", "String Resonance", "Note Release",
                      "Mechanical Noise", "Damper Noise"]


def manifest():
    out = {}
    for name, number, names in (("Factory Piano", PIANO_BANK, PIANO_MULTISAMPLES),
                                ("Factory Synth", SYNTH_BANK, [n for n, _, _ in SYNTH_SHAPES])):
        out[name] = {"bank_number": number, "collection": tavu_uuid(KIND_SAMPLE, number, COLLECTION_INDEX),
                     "multisamples": {ms: multisample_uuid(number, i) for i, ms in enumerate(names)}}
    return out
