#!/usr/bin/env python3
"""What the DSP is given, read live from outside as the DSP reads it.

    image_view.py PLATFORM_ROOT [--watch SECONDS]

Prints from the newest block of the parameter ring (dev/shm/quorvane-mem-8e300000
under the platform root): each voice of the models' work lists with its
model (by the model type the area's head gives the list's registry index),
its patch slot and mixer channel, the note and pitch its model's words give
and its amp words; the active patch slots with their models; the configured
effect slots with their effect types; the main output's gain; then the status
the DSP wrote back (its tick and cycle counts) and the DSP stand-in's counters
(dev/shm/quorvane-dsp-stats). With --watch it prints again every SECONDS until
interrupted.

The PCM synth's and the acoustic piano's voices carry no note: their pitch is
a play rate relative to the sample the bank maps the key to, shown as that
ratio and its cents.
"""
import math
import mmap
import os
import re
import struct
import sys
import time

PARAMETERS = "dev/shm/quorvane-mem-8e300000"
STATUS = "dev/shm/quorvane-mem-8e4e0000"
STATS = "dev/shm/quorvane-dsp-stats"

# The area's head (DspSharedMem): the model type of each registry index and
# the effect type of each algorithm index; then the ring of four blocks.
MODEL_TYPES, NUM_MODELS, EFFECT_TYPES, NUM_ALGORITHMS = 0, 10, 40, 88
RING_WRITE_COUNTER, RING_START, BLOCK = 392, 400, 85464
# One block (AudioRateParams).
WORK_LIST, WORK_LIST_ITEMS, WORK_LIST_ITEM = 0, 4, 10
VOICE_COUNT, VOICES, VOICE, NUM_VOICES = 104, 112, 312, 128
PATCHES, PATCH, NUM_PATCHES, ACTIVE_PATCHES = 40048, 752, 40, 70128
EFFECTS, EFFECT, NUM_EFFECTS = 72640, 328, 36
MAIN_OUTPUT, TICK = 84864, 85448
STATUS_WRITE_COUNTER, STATUS_BLOCKS, STATUS_BLOCK = 744, 752, 15504
STATUS_TICK, STATUS_TOTAL_CYCLES, STATUS_VOICE_CYCLES = 15480, 15484, 15488
SAMPLE_RATE = 48000.0

# The voice models by the type each reports to the DSP.
MODEL_NAMES = {0: "off", 1: "PCM synth", 2: "analog synth", 3: "tonewheel organ", 4: "electric piano",
               5: "acoustic piano", 8: "combo organ (Jex)", 9: "combo organ (ZR-1)"}
NOTE_NAMES = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")


def note_name(note):
    return "%s%d" % (NOTE_NAMES[note % 12], note // 12 - 1)


def note_of_frequency(hertz):
    if hertz <= 0:
        return None, 0.0
    exact = 69 + 12 * math.log2(hertz / 440.0)
    note = int(round(exact))
    return note, (exact - note) * 100


def word(voice, offset, layout):
    return struct.unpack_from(layout, voice, offset)[0]


# Each model's voice words, at voice-block bytes (the model's own from 32).
def analog_synth(voice):
    # Oscillator 1's phase step, 2^30 a cycle; the voice amp's Q15 level.
    step = word(voice, 32, "<i")
    return step * SAMPLE_RATE / 2 ** 30, "osc 1 step %d" % step, "amp %d" % word(voice, 288, "<h")


def electric_piano(voice):
    # The harmonic oscillator's phase step, 2^32 a cycle.
    step = word(voice, 36, "<I")
    return (step * SAMPLE_RATE / 2 ** 32, "harmonic step %d" % step,
            "amp %d%s" % (word(voice, 124, "<h"), "" if voice[32] else " (key up)"))


def sample_rate_pitch(voice, rate_at):
    # A Q26 play rate; the note is the sample's, which the image does not say.
    rate = word(voice, rate_at, "<i")
    ratio = rate / float(1 << 26)
    cents = 1200 * math.log2(ratio) if ratio > 0 else float("nan")
    return "rate %d (x%.4f, %+.0f cents from its sample)" % (rate, ratio, cents)


def pcm_synth(voice):
    return None, sample_rate_pitch(voice, 32 + 36), "amp %d" % word(voice, 156, "<h")


def acoustic_piano(voice):
    return (None, sample_rate_pitch(voice, 32 + 36),
            "amp %d level %d%s%s" % (word(voice, 260, "<h"), word(voice, 282, "<h"),
                                     " (key up)" if voice[275] else "", " (resonance)" if voice[274] else ""))


def tonewheel_organ(voice):
    # Nine harmonics of (wheel, level) from byte 34; the 8' one (the third)
    # plays the key's own wheel, MIDI note 36 + wheel.
    wheel, level = struct.unpack_from("<BxH", voice, 34 + 2 * 4)
    gate = word(voice, 72, "<i")
    return (("note", 36 + wheel), "8' wheel %d" % wheel,
            "8' level %d gate step %d%s" % (level, gate, " (key up)" if gate < 0 else ""))


def combo_note(card, wave):
    # A tone-generator card per semitone, a wave per octave from C2.
    return None if card == 255 else 12 * (wave + 3) + card


def combo_gate(voice, peak):
    return "gate %d fade %d peak %d%s" % (voice[32], word(voice, 34, "<h"), peak, "" if voice[32] else " (key up)")


def combo_jex(voice):
    # Eight harmonics of (card, wave, busbar, -, peak) from byte 38; the
    # second is the key's own pitch.
    card, wave, _, peak = struct.unpack_from("<BBBxh", voice, 38 + 6)
    return (("note", combo_note(card, wave)), "card %d wave %d" % (card, wave),
            combo_gate(voice, peak))


def combo_zr1(voice):
    # Three contacts (16', 8', 4') of 16 bytes from byte 40: card, wave at 8.
    card, wave, _, _, peak = struct.unpack_from("<BBBBh", voice, 40 + 16 + 8)
    return (("note", combo_note(card, wave)), "card %d wave %d" % (card, wave),
            combo_gate(voice, peak))


VOICE_DECODERS = {1: pcm_synth, 2: analog_synth, 3: tonewheel_organ, 4: electric_piano, 5: acoustic_piano,
                  8: combo_jex, 9: combo_zr1}


def decode_voice(model_type, voice):
    """(note or None, pitch text, amp text) of a voice block of the type."""
    decoder = VOICE_DECODERS.get(model_type)
    if decoder is None:
        return None, "", ""
    pitch, pitch_text, amp_text = decoder(voice)
    if isinstance(pitch, tuple):
        return pitch[1], pitch_text, amp_text
    if pitch is None:
        return None, pitch_text, amp_text
    note, cents = note_of_frequency(pitch)
    return note, "%s (%.2f Hz, %+.0f cents)" % (pitch_text, pitch, cents), amp_text


def effect_type_names():
    """The effect types' names from the tree's effect type table, if at hand."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../core/SubRate/Fx/EffectTypeTable.cpp")
    names = {}
    try:
        with open(table) as f:
            for match in re.finditer(r'\{\d+, (?:"([^"]*)"|nullptr)\},\s*// (\d+) ?(\w*)', f.read()):
                names[int(match.group(2))] = match.group(1) or match.group(3) or "type %s" % match.group(2)
    except OSError:
        pass
    return names


EFFECT_NAMES = effect_type_names()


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


def model_type(window, index):
    return struct.unpack_from("<I", window, MODEL_TYPES + 4 * index)[0] if 0 <= index < NUM_MODELS else None


def model_name(window, index):
    kind = model_type(window, index)
    return MODEL_NAMES.get(kind, "model type %s" % kind)


def voices(window, block):
    """The voices of the models in the work list, each a dict of its index,
    model, model type, patch slot, channel, serial, note, pitch and amp."""
    found = []
    _, first_model = struct.unpack_from("<hh", block, WORK_LIST)
    for model in walk(block, first_model, WORK_LIST_ITEMS, WORK_LIST_ITEM, 2):
        if model >= NUM_MODELS:
            break
        first = struct.unpack_from("<h", block, WORK_LIST_ITEMS + model * WORK_LIST_ITEM + 8)[0]
        kind = model_type(window, model)
        for index in walk(block, first, VOICES, VOICE, 2):
            voice = block[VOICES + index * VOICE:VOICES + (index + 1) * VOICE]
            serial, = struct.unpack_from("<Q", voice, 8)
            _, channel, patch = struct.unpack_from("<BBh", voice, 20)
            note, pitch, amp = decode_voice(kind, voice)
            found.append(dict(index=index, model=model_name(window, model), type=kind, patch=patch,
                              channel=channel, serial=serial, note=note, pitch=pitch, amp=amp))
    return found


def describe(window, block):
    lines = []
    tick = struct.unpack_from("<i", block, TICK)[0]
    lines.append("tick %d, voices %d" % (tick, struct.unpack_from("<i", block, VOICE_COUNT)[0]))
    for v in voices(window, block):
        lines.append("  voice %3d  %-20s note %-4s %s  %s  patch %d channel %d serial %d" % (
            v["index"], v["model"], "-" if v["note"] is None else note_name(v["note"]), v["pitch"], v["amp"],
            v["patch"], v["channel"], v["serial"]))
    _, first = struct.unpack_from("<hh", block, ACTIVE_PATCHES)
    patches = []
    for slot in walk(block, first, PATCHES, PATCH, 2):
        activations, model, performance, channel = struct.unpack_from("<IHBB", block, PATCHES + slot * PATCH + 4)
        patches.append("%d:%s(channel %d)" % (slot, model_name(window, model), channel))
    lines.append("active patches: " + (", ".join(patches) or "none"))
    effects = []
    for slot in range(NUM_EFFECTS):
        at = EFFECTS + slot * EFFECT
        configured, rack, algorithm, size, enabled = struct.unpack_from("<BBHHB", block, at + 8)
        if configured:
            kind = struct.unpack_from("<I", window, EFFECT_TYPES + 4 * algorithm)[0] \
                if algorithm < NUM_ALGORITHMS else None
            effects.append("%d:%s%s%s" % (slot, EFFECT_NAMES.get(kind, "effect type %s" % kind),
                                          "" if enabled else " (bypassed)",
                                          "" if rack == 255 else " rack position %d" % rack))
    lines.append("effect slots: " + (", ".join(effects) or "none"))
    active, gain = struct.unpack_from("<Bxxxi", block, MAIN_OUTPUT)
    lines.append("main output: %s, gain %.4f" % ("active" if active else "inactive", gain / 2147483647.0))
    return lines


STATS_FIELDS = ("ticks", "notifications", "blocks consumed", "underruns", "out of order", "overruns",
                "tick gaps", "last block tick")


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
        lines = describe(window, newest(window, RING_WRITE_COUNTER, RING_START, BLOCK, 4))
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
    except (KeyboardInterrupt, BrokenPipeError):
        sys.exit(0)
