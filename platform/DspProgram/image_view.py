#!/usr/bin/env python3
"""What the DSP is given, read live from outside as the DSP reads it.

    image_view.py PLATFORM_ROOT [--watch SECONDS]

Prints from the newest block of the parameter ring (dev/shm/quorvane-mem-8e300000
under the platform root): the voices of each voice model's work list (index,
patch slot, mixer channel, the model's amp and rate words where its layout is
known here, and its first eight words raw), the active patch
slots with their models, the configured effect slots with their algorithm
index, the main output's gain; then the status the DSP wrote back (its tick
and cycle counts) and the DSP stand-in's counters (dev/shm/quorvane-dsp-stats).
With --watch it prints again every SECONDS until interrupted.
"""
import mmap
import os
import struct
import sys
import time

PARAMETERS = "dev/shm/quorvane-mem-8e300000"
STATUS = "dev/shm/quorvane-mem-8e4e0000"
STATS = "dev/shm/quorvane-dsp-stats"

RING_WRITE_COUNTER, RING_START, BLOCK = 392, 400, 85464
WORK_LIST_ITEMS, WORK_LIST_ITEM, NUM_MODELS = 4, 10, 10
VOICE_COUNT, VOICES, VOICE, NUM_VOICES = 104, 112, 312, 128
PATCHES, PATCH, NUM_PATCHES, ACTIVE_PATCHES = 40048, 752, 40, 70128
EFFECTS, EFFECT, NUM_EFFECTS = 72640, 328, 36
MAIN_OUTPUT, TICK = 84864, 85448
STATUS_WRITE_COUNTER, STATUS_BLOCKS, STATUS_BLOCK = 744, 752, 15504
STATUS_TICK, STATUS_TOTAL_CYCLES, STATUS_VOICE_CYCLES = 15480, 15484, 15488

# The voice models by registry index as the product registers them (0 is
# "Off"; the combo organs only with their data in the data root).
MODELS = {1: "analog synth", 2: "PCM synth", 3: "acoustic piano", 4: "electric piano", 5: "tonewheel organ",
          6: "combo organ (Jex)", 7: "combo organ (ZR-1)"}
# Named words of a model's voice block (voice byte, struct format) where this
# tool knows them: the amp's Q15 level; the PCM oscillator's sample rate step.
VOICE_WORDS = {
    1: [("amp", 288, "<h")],
    2: [("rate", 32 + 36, "<I"), ("amp", 156, "<h")],
    4: [("amp", 124, "<h")],
}
STATS_FIELDS = ("ticks", "notifications", "blocks consumed", "underruns", "out of order", "overruns",
                "tick gaps", "last block tick")


def read_window(root, name):
    path = os.path.join(root, name)
    with open(path, "rb") as f:
        window = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        try:
            return bytes(window)
        finally:
            window.close()


def newest(window, counter_at, start, size, count):
    # The writer's one-byte counter names the block it writes next.
    counter = window[counter_at]
    at = start + ((counter - 1) % count) * size
    return window[at:at + size]


def walk(block, first, base, size, link_at):
    """Indexes of a list from its first node, each node's next at link_at."""
    seen = []
    index = first
    while index >= 0 and len(seen) < NUM_VOICES and index not in seen:
        seen.append(index)
        index = struct.unpack_from("<h", block, base + index * size + link_at)[0]
    return seen


def describe(block):
    lines = []
    tick = struct.unpack_from("<i", block, TICK)[0]
    lines.append("tick %d, voices %d" % (tick, struct.unpack_from("<i", block, VOICE_COUNT)[0]))
    for model in range(NUM_MODELS):
        item = WORK_LIST_ITEMS + model * WORK_LIST_ITEM
        _, _, _, _, first = struct.unpack_from("<hhHhh", block, item)
        for voice in walk(block, first, VOICES, VOICE, 2):
            at = VOICES + voice * VOICE
            serial, = struct.unpack_from("<Q", block, at + 8)
            slot, channel, patch = struct.unpack_from("<BBh", block, at + 20)
            text = "  voice %3d  %-20s serial %d patch %d channel %d" % (
                voice, MODELS.get(model, "model %d" % model), serial, patch, channel)
            for name, offset, layout in VOICE_WORDS.get(model, []):
                text += " %s %d" % (name, struct.unpack_from(layout, block, at + offset)[0])
            words = struct.unpack_from("<8I", block, at + 32)
            text += "  words " + " ".join("%08x" % w for w in words)
            lines.append(text)
    _, first = struct.unpack_from("<hh", block, ACTIVE_PATCHES)
    patches = []
    for slot in walk(block, first, PATCHES, PATCH, 2):
        activations, model, performance, channel = struct.unpack_from("<IHBB", block, PATCHES + slot * PATCH + 4)
        patches.append("%d:%s(channel %d)" % (slot, MODELS.get(model, "model %d" % model), channel))
    lines.append("active patches: " + (", ".join(patches) or "none"))
    effects = []
    for slot in range(NUM_EFFECTS):
        at = EFFECTS + slot * EFFECT
        configured, rack, algorithm, size, enabled = struct.unpack_from("<BBHHB", block, at + 8)
        if configured:
            effects.append("%d:algorithm %d%s%s" % (slot, algorithm, "" if enabled else " (bypassed)",
                                                  "" if rack == 255 else " insert %d" % rack))
    lines.append("effect slots: " + (", ".join(effects) or "none"))
    active, gain = struct.unpack_from("<Bxxxi", block, MAIN_OUTPUT)
    lines.append("main output: %s, gain %.4f" % ("active" if active else "inactive", gain / 2147483647.0))
    return lines


def main(argv):
    if not argv or argv[0].startswith("-"):
        print(__doc__.strip())
        return 2
    root = argv[0]
    watch = float(argv[2]) if len(argv) > 2 and argv[1] == "--watch" else None
    while True:
        try:
            window = read_window(root, PARAMETERS)
        except OSError as error:
            print("no parameter area: %s" % error)
            return 1
        lines = describe(newest(window, RING_WRITE_COUNTER, RING_START, BLOCK, 4))
        try:
            status = newest(read_window(root, STATUS), STATUS_WRITE_COUNTER, STATUS_BLOCKS, STATUS_BLOCK, 2)
            dsp_tick, total, voices = struct.unpack_from("<iII", status, STATUS_TICK)
            lines.append("DSP status: tick %d, total cycles %d, voice cycles %d" % (dsp_tick, total, voices))
        except OSError:
            lines.append("DSP status: none")
        try:
            with open(os.path.join(root, STATS), "rb") as f:
                values = struct.unpack("<7Qq", f.read(64))
            lines.append("DSP counters: " + ", ".join("%s %d" % pair for pair in zip(STATS_FIELDS, values)))
        except (OSError, struct.error):
            lines.append("DSP counters: none")
        print("\n".join(lines), flush=True)
        if watch is None:
            return 0
        time.sleep(watch)
        print()


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit(0)
