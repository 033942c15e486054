#!/usr/bin/env python3
"""Writes the product's factory folder: "FactoryScenes.SCE" (the 16 scenes),
"Quorvane.preferences", "M27350.settings" and "DemoSongSounds.bundle" (the
demo songs' performances and their list "Demo Song Sounds"). The instrument
makes them itself: a keltrix run on a scratch data root builds each scene's
performance through its object API, stores it in its scene slot, saves the
scene list to a stick folder as a scene file, does the same for each demo
song's performance and exports that list as a sound-list bundle, and on
quitting writes its settings files.

Usage: make_factory_content.py KELTRIX DSP_PROGRAM PYTHON_DIR FACTORY_FOLDER [SAMPLE_DATA_ROOT]

SAMPLE_DATA_ROOT: a data root holding the sample data (scripts/make-factory-data
writes one: sample collections, their multisample sets and piano type to
import, combo-organ cards, wave-motion files); it is copied into the scratch
data root without its sounds and settings, so that every model it serves
registers. Sample-playing
models whose data the scratch run does not find are not
registered there; a scene then keeps what it can (an organ scene falls back
to the tonewheel organ) and the model is named on standard error."""

import base64
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = [os.path.join(HERE, "../../../../core/API/tests/support"),
           os.path.join(HERE, "../../../JexBelvontaineApp/gpp/tests/support")]

# The registry's voice-model names and the patch "Type" value of each, as
# the product registers them when all their data is found.
QN1, PM1, VLD1, RQ1, TW3, JEX, COMPACT = "QN1", "PM1", "VLD1", "RQ1", "TW3", "JEX", "COMPACT"
MODEL_ORDER = [QN1, PM1, VLD1, RQ1, TW3, JEX, COMPACT]
# The effect registry's indices (the stored order).
FX = {"Tremolo": 75, "Phaser": 53, "Chorus": 11, "Auto-Pan": 3, "Stereo/Cross Delay": 70, "Tape Echo": 74,
      "Modulation Delay": 41, "Reverb": 61, "Spring Reverb": 68, "EP Amp/Cabinet": 23}
DRAWBARS = ["16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'"]
TRACKS = "|Current Performance|Object|Tracks|%d|Object"
SCENES = "|M27350|Scene Control|Scenes|Items|%d"
SCE = "|M27350|Scene Control|Save/Load .SCE File"


def tonewheel(upper, lower, percussion=False, vibrato=False, rotary_fast=False):
    return {"model": TW3, "upper": upper, "lower": lower, "percussion": percussion, "vibrato": vibrato,
            "rotary_fast": rotary_fast}


# The analog synthesizer's patches: oscillators (waveform index, osc 2's
# detune in cents, sub oscillator level), the 4-pole low-pass filter (cutoff
# and envelope depth in hundredths of a semitone, resonance in hundredths of
# a percent) with its own envelope, and the amp envelope (times in ms, levels
# in percent).
ANALOG = {
    "lead": {"osc1": 0, "osc2": 0, "detune": 7, "sub": 0, "cutoff": 5400, "resonance": 2800, "depth": 4200,
             "filter_eg": (2, 450, 35, 250), "amp_eg": (2, 600, 90, 150)},
    "bass": {"osc1": 0, "osc2": 1, "detune": 4, "sub": 70, "cutoff": 3000, "resonance": 3500, "depth": 3600,
             "filter_eg": (0, 260, 10, 80), "amp_eg": (0, 900, 70, 60)},
    "pad": {"osc1": 0, "osc2": 3, "detune": -11, "sub": 0, "cutoff": 6600, "resonance": 1200, "depth": 1500,
            "filter_eg": (900, 1800, 60, 1200), "amp_eg": (700, 1500, 85, 1400)},
}
# The electric piano: model type, the preamp's tone knobs and vibrato (the
# tines' stereo tremolo), in tenths of a knob step, and the amp's drive.
ELECTRIC_PIANO = {
    "tine": {"type": 0, "treble": 15, "bass": 10, "vibrato": (0, 50, 50), "drive": 25},
    "tremolo": {"type": 0, "treble": 10, "bass": 15, "vibrato": (1, 60, 45), "drive": 20},
    "layer": {"type": 1, "treble": 5, "bass": 0, "vibrato": (0, 50, 50), "drive": 15},
}

# Each scene: its name, the sections that sound (track role: patch), key
# zones for splits, and its aux tracks' effects. Track roles: 0 organ,
# 1 electric piano, 2 acoustic piano, 3 key/layer; aux 4 effect, 5 delay,
# 6 reverb.
SCENE_TABLE = [
    # A: organs
    {"name": "Jazz Organ", "parts": {0: tonewheel("888000000", "008800000", percussion=True)},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Gospel Full", "parts": {0: tonewheel("888888888", "808808008", vibrato=True, rotary_fast=True)},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Sixties Combo", "parts": {0: {"model": JEX, "fallback": tonewheel("006876540", "008800000")}},
     "effect": "Tremolo", "delay": "Tape Echo", "reverb": "Spring Reverb"},
    {"name": "Compact Combo", "parts": {0: {"model": COMPACT, "fallback": tonewheel("800000888", "008800000")}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    # B: acoustic piano
    {"name": "Concert Grand", "parts": {2: {"model": VLD1}}, "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Piano & Strings", "parts": {2: {"model": VLD1}, 3: {"model": PM1, "multisample": "Strings",
                                                                  "level": -60}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Bass / Piano", "parts": {3: {"model": QN1, "zone": (0, 54), "analog": "bass"},
                                       2: {"model": VLD1, "zone": (55, 127)}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Piano & Organ", "parts": {2: {"model": VLD1}, 0: tonewheel("008400000", "008800000")},
     "effect": None, "delay": None, "reverb": "Reverb"},
    # C: electric piano
    {"name": "Tine EP", "parts": {1: {"model": RQ1, "ep": "tine"}}, "effect": "Phaser", "delay": None,
     "reverb": "Reverb"},
    {"name": "EP Tremolo", "parts": {1: {"model": RQ1, "ep": "tremolo"}}, "effect": "Auto-Pan",
     "delay": "Stereo/Cross Delay", "reverb": "Reverb"},
    {"name": "EP & Pad", "parts": {1: {"model": RQ1, "ep": "layer"}, 3: {"model": QN1, "analog": "pad",
                                                                         "level": -90}},
     "effect": "Chorus", "delay": None, "reverb": "Reverb"},
    {"name": "Bass / EP", "parts": {3: {"model": QN1, "zone": (0, 52), "analog": "bass"},
                                    1: {"model": RQ1, "ep": "tine", "zone": (53, 127)}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    # D: synthesizers and stacks
    {"name": "Analog Lead", "parts": {3: {"model": QN1}}, "effect": None, "delay": "Stereo/Cross Delay",
     "reverb": "Reverb"},
    {"name": "PCM Strings", "parts": {3: {"model": PM1, "multisample": "Strings"}}, "effect": "Chorus",
     "delay": None, "reverb": "Reverb"},
    {"name": "Organ / Lead", "parts": {0: tonewheel("888000000", "008800000", percussion=True),
                                       3: {"model": QN1, "zone": (72, 127)}},
     "effect": None, "delay": "Modulation Delay", "reverb": "Reverb"},
    {"name": "Stage Stack", "parts": {0: tonewheel("800000008", "008800000", vibrato=True),
                                      1: {"model": RQ1, "ep": "layer"}, 2: {"model": VLD1}},
     "effect": None, "delay": None, "reverb": "Reverb"},
]

# The performance of each demo song, in the order of the songs' files; the
# demo player selects it before the song plays.
DEMO_SONG_TABLE = [
    {"song": "01-Organ Chorale.mid", "name": "Demo Organ Chorale",
     "parts": {0: tonewheel("808808000", "008800000", vibrato=True)}, "effect": None, "delay": None,
     "reverb": "Reverb"},
    {"song": "02-Piano Ballad.mid", "name": "Demo Piano Ballad", "parts": {2: {"model": VLD1}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"song": "03-Electric Groove.mid", "name": "Demo Electric Groove",
     "parts": {1: {"model": RQ1, "ep": "tremolo"}},
     "effect": "Phaser", "delay": None, "reverb": "Reverb"},
]
DEMO_SOUNDS_LIST = "|M27350|Demo Song|Demo Song Sound List"
DEMO_SOUNDS = DEMO_SOUNDS_LIST + "|Items|%d"
# Imported at the first start from the data root's auto-import folder, after
# the factory reset: its performances and the list of their rows.
DEMO_SOUNDS_FILE = "DemoSongSounds.bundle"
DEMO_UUID_BASE = 32


def scene_uuid(index):
    """A fixed UUID per scene (version 4 bits set), so that a new factory
    file replaces the same sounds."""
    raw = bytearray(b"QvFactoryScene" + bytes([0, index]))
    raw[6] = (raw[6] & 0x0F) | 0x40
    raw[8] = (raw[8] & 0x3F) | 0x80
    return bytes(raw)


class Builder:
    def __init__(self, run, data_root=None, manifest=None):
        self.run = run
        self.models = {}
        self.missing = set()
        self.data_root = data_root
        self.manifest = manifest or {}

    def row_of(self, uuid_text):
        """The sound database's row of a sound the sample data's import
        stored, 0 when there is none."""
        path = os.path.join(self.data_root or "", "Internal", "Database", "quorvane.db")
        if not uuid_text or not os.path.isfile(path):
            return 0
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            # The column holds the UUID's 16 bytes in base64.
            for form in (base64.b64encode(uuid.UUID(uuid_text).bytes).decode(), uuid_text):
                found = db.execute("SELECT ID FROM SoundDatabase WHERE lower(UUID) = lower(?)", (form,)).fetchone()
                if found:
                    return found[0]
        return 0

    def set(self, path, **value):
        result = self.run.set_value(path, **value)
        if result != 0:
            print("make_factory_content: %s not set (%d)" % (path, result), file=sys.stderr)
        return result == 0

    def exists(self, path):
        return self.run.object_id(path) is not None

    def wait(self, condition, what, timeout=60):
        from run_support import eventually
        if not eventually(condition, timeout):
            raise RuntimeError("timed out waiting for " + what)

    def find_models(self):
        """The patch "Type" value of every registered model, found by
        setting a probe patch's type and reading it back."""
        probe = TRACKS % 3 + "|Program|Patches"
        self.run.create_children(probe, 1, 0)
        index = 1
        for name in MODEL_ORDER:
            if self.run.set_value(probe + "|0|Type", int_value=index) == 0 and \
                    self.run.int_value(probe + "|0|Type") == index:
                self.models[name] = index
                index += 1
            elif name in (JEX, COMPACT):
                self.missing.add(name)
        self.set(probe + "|0|Type", int_value=0)
        for name in sorted(self.missing):
            print("make_factory_content: the %s voice model is not registered (its data is missing); its scenes "
                  "use another model" % name, file=sys.stderr)

    def new_current_performance(self, name, uuid):
        from API.Message import ObjectMessages_pb2 as Objects
        performance = self.run.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                                    Objects.GetPerformanceFromPoolResponse).object_id
        self.run.set_value(self.run.child(performance, "Name"), string_value=name)
        row = self.run.write_to_database(performance, uuid)
        if row == 0:
            raise RuntimeError("the performance %s was not stored" % name)
        self.set("|Current Performance|Select", int_64_value=row)
        # The product's layout: the recall adds its eight tracks.
        self.wait(lambda: self.run.int_value("|Current Performance|Select") == row and
                  self.exists(TRACKS % 7 + "|Effect Rack") and
                  self.run.value("|Current Performance|Object|Name").string_value == name, "performance " + name)
        return row

    def organ(self, base, part):
        upper, lower = part["upper"], part["lower"]
        drawbars = base + "|Oscillator"
        for manual, setting in (("Upper", upper), ("Lower", lower)):
            for i, footage in enumerate(DRAWBARS):
                self.set("%s|%s Drawbars|Drawbar Sets|0|%s" % (drawbars, manual, footage), int_value=int(setting[i]))
        self.set(base + "|Percussion|On/Off", int_value=1 if part["percussion"] else 0)
        if part["percussion"]:
            # Third harmonic, soft and fast: the classic jazz click.
            self.set(base + "|Percussion|Harmonic", int_value=1)
            self.set(base + "|Percussion|Decay", int_value=1)
        self.set(base + "|Vibrato/Chorus|Upper On/Off", int_value=1 if part["vibrato"] else 0)
        if part["vibrato"]:
            self.set(base + "|Vibrato/Chorus|Preset", int_value=5)
        self.set(base + "|Rotary|On/Off", int_value=1)
        self.set(base + "|Rotary|Speed Switch", int_value=1 if part["rotary_fast"] else 0)

    def patch(self, track, part):
        model = part["model"]
        if model not in self.models:
            if "fallback" in part:
                return self.patch(track, part["fallback"])
            print("make_factory_content: %s is not registered; track %d stays silent" % (model, track),
                  file=sys.stderr)
            return None
        program = TRACKS % track + "|Program"
        patches = program + "|Patches"
        self.run.create_children(patches, 1, 0)
        self.set(patches + "|0|Type", int_value=self.models[model])
        base = patches + "|0|Object"
        self.wait(lambda: self.exists(base + "|Key Zone"), "the patch of track %d" % track)
        if model == TW3:
            self.organ(base, part)
        elif model == VLD1:
            # Sympathetic strings ring with the dampers: the grand's bloom.
            self.set(base + "|String Resonance", int_value=1)
            self.set(base + "|String Resonance Depth", int_value=60)
            self.set(base + "|Damper Resonance", int_value=1)
            piano = self.sound_row("piano_types", "Factory Grand", "Factory Grand.vldpianotype")
            if piano:
                self.set(base + "|Piano Type Select", int_64_value=piano)
        elif model == PM1:
            self.pcm_synth(base, part)
        elif model == QN1:
            self.analog_synth(base + "|Voice", ANALOG[part.get("analog", "lead")])
        elif model == RQ1:
            self.electric_piano(base, ELECTRIC_PIANO[part.get("ep", "tine")])
        if "zone" in part:
            low, high = part["zone"]
            self.set(TRACKS % track + "|Key Zone|Bottom Key", int_value=low)
            self.set(TRACKS % track + "|Key Zone|Top Key", int_value=high)
        if "level" in part:
            self.set(TRACKS % track + "|Output|Volume", int_value=part["level"])
        return model

    def sound_row(self, kind, name, file_name):
        """The row of a sound of the sample data's import, once the scratch
        run's auto import stored it (it removes the files it took); 0 when
        the sample data has none such."""
        from run_support import eventually
        uuid_text = self.manifest.get(kind, {}).get(name)
        if not uuid_text:
            return 0
        waiting = os.path.join(self.data_root, "Internal", "AutoImport", "Factory Samples", file_name)
        eventually(lambda: self.row_of(uuid_text) != 0 or not os.path.exists(waiting), 60)
        return self.row_of(uuid_text)

    def source_index(self, path, name):
        """The index of a modulation source by its name in the source
        parameter's list, None when it offers none of that name."""
        from API.Message import ObjectMessages_pb2 as Objects
        from API.Message import ParameterDescriptorMessages_pb2 as Descriptors
        descriptor = self.run.call("GetParameterDescriptor", Objects.GetParameterDescriptorRequest(
            object_path=self.run._where(path)), Objects.GetParameterDescriptorResponse).value_descriptor_id
        digest = self.run.call("GetDigest", Descriptors.GetParameterDescriptorDigestRequest(
            value_descriptor_id=descriptor), Descriptors.GetParameterDescriptorDigestResponse,
            service="ParameterDescriptorService")
        names = list(digest.string_list_value)
        return names.index(name) if name in names else None

    def envelope(self, eg, times):
        attack, decay, sustain, release = times
        self.set(eg + "|Attack Time", int_value=attack)
        self.set(eg + "|Decay Time", int_value=decay)
        self.set(eg + "|Break Level", int_value=sustain)
        self.set(eg + "|Slope Time", int_value=decay)
        self.set(eg + "|Sustain Level", int_value=sustain)
        self.set(eg + "|Release Time", int_value=release)

    def pcm_synth(self, base, part):
        """The oscillator plays the factory multisample set; a string
        section's slow swell and long tail."""
        name = part.get("multisample", "Strings")
        row = self.sound_row("multisample_sets", name, name + ".multisampleset")
        target = base + "|Voice|Oscillator|MultiSample Set"
        if not row or not self.run.copy_from_database(target, row):
            print("make_factory_content: the multisample set %s (row %d) is not there; the PCM synthesizer "
                  "stays silent" % (name, row), file=sys.stderr)
            return
        self.wait(lambda: self.exists(target + "|Velocity Layers|0"), "the multisample set " + name)
        self.envelope(base + "|Voice|Amp EG", (220, 800, 90, 700))
        self.set(base + "|Voice|Amp|Velocity Intensity", int_value=40)

    def analog_synth(self, voice, sound):
        """Two oscillators a few cents apart into a resonant low-pass filter
        swept by an envelope of its own."""
        osc = voice + "|Oscillator"
        self.set(osc + "|Osc 1|Waveform", int_value=sound["osc1"])
        self.set(osc + "|Osc 2|Waveform", int_value=sound["osc2"])
        self.set(osc + "|Osc 2|Pitch|Tune", int_value=sound["detune"])
        self.set(osc + "|Sub Osc|Level", int_value=sound["sub"])
        self.run.create_children(voice + "|Modulators", 1, 0)
        self.set(voice + "|Modulators|0|Type", int_value=2)
        self.set(voice + "|Modulators|0|Name", string_value="Filter EG")
        self.wait(lambda: self.exists(voice + "|Modulators|0|Object|Attack Time"), "the filter envelope")
        self.envelope(voice + "|Modulators|0|Object", sound["filter_eg"])
        self.set(voice + "|Filter Matrix|Filters|0|Type", int_value=4)
        cutoff = voice + "|Filter Matrix|Filters|0|Object"
        self.wait(lambda: self.exists(cutoff + "|Resonance"), "the filter")
        self.set(cutoff + "|Frequency", int_value=sound["cutoff"])
        self.set(cutoff + "|Resonance", int_value=sound["resonance"])
        source = self.source_index(cutoff + "|Frequency EG Modulation|Source", "Filter EG")
        if source is None:
            print("make_factory_content: the filter envelope is not offered as a source", file=sys.stderr)
        else:
            self.set(cutoff + "|Frequency EG Modulation|Source", int_value=source)
            self.set(cutoff + "|Frequency EG Modulation|Intensity", int_value=sound["depth"])
        self.envelope(voice + "|Amp EG", sound["amp_eg"])

    def electric_piano(self, base, sound):
        """Through its preamp's tone controls and tremolo into its amp."""
        self.set(base + "|Model Type", int_value=sound["type"])
        preamp = base + "|Preamp"
        self.wait(lambda: self.exists(preamp + "|Treble"), "the preamp")
        self.set(preamp + "|Treble", int_value=sound["treble"])
        self.set(preamp + "|Bass", int_value=sound["bass"])
        on, intensity, speed = sound["vibrato"]
        self.set(preamp + "|Vibrato On/Off", int_value=on)
        self.set(preamp + "|Vibrato Intensity", int_value=intensity)
        self.set(preamp + "|Vibrato Speed", int_value=speed)
        self.set(base + "|Amp/Cabinet|Enable", int_value=1)
        self.set(base + "|Amp/Cabinet|Drive", int_value=sound["drive"])

    def aux_effect(self, track, effect):
        rack = TRACKS % track + "|Effect Rack|Insert Effects"
        if effect is None:
            return
        if not self.exists(rack + "|0"):
            self.run.create_children(rack, 1, 0)
        self.set(rack + "|0|Type", int_value=FX[effect])

    def performance(self, scene, uuid):
        """The scene's performance built as the current one and stored under
        the UUID; its row."""
        name = scene["name"]
        self.new_current_performance(name, uuid)
        used = {}
        for track in range(4):
            part = scene["parts"].get(track)
            if part is not None:
                used[track] = self.patch(track, part)
            self.set(TRACKS % track + "|Enable", int_value=1 if used.get(track) else 0)
            self.set(TRACKS % track + "|Program|Name", string_value=name if track in used else "")
        for track, key in ((4, "effect"), (5, "delay"), (6, "reverb")):
            self.aux_effect(track, scene[key])
            self.set(TRACKS % track + "|Enable", int_value=1 if scene[key] else 0)
        row = self.run.write_to_database(self.run.object_id("|Current Performance|Object"), uuid)
        if row == 0:
            raise RuntimeError("the performance %s was not stored" % name)
        return row

    def scene(self, index, scene):
        row = self.performance(scene, scene_uuid(index))
        self.set(SCENES % index, int_64_value=row)
        return row

    def demo_song(self, index, song):
        """The performance the demo player selects for song index + 1."""
        row = self.performance(song, scene_uuid(DEMO_UUID_BASE + index))
        self.set(DEMO_SOUNDS % index, int_64_value=row)
        return row


def make_stick(folder, root):
    """A stick folder under the data root's "External", mounted and writable
    as the platform root's mount table and block flag tell."""
    stick = os.path.join(folder, "FileSystem", "External", "STICK")
    os.makedirs(stick)
    os.makedirs(os.path.join(root, "proc", "self"), exist_ok=True)
    with open(os.path.join(root, "proc", "self", "mountinfo"), "w") as table:
        table.write("36 25 8:1 / %s rw,relatime shared:1 - vfat /dev/sda1 rw\n" % stick)
    device = os.stat(stick).st_dev
    flag = os.path.join(root, "sys", "dev", "block", "%d:%d" % (os.major(device), os.minor(device)))
    os.makedirs(flag)
    with open(os.path.join(flag, "ro"), "w") as f:
        f.write("0\n")
    return stick


def save_scene_file(builder, stick):
    run = builder.run
    builder.set("|M27350|Panel Mode", int_value=18)
    builder.wait(lambda: run.int_value(SCE + "|USB Parameter Updated") == 1, "the stick")
    builder.set(SCE + "|File Name", string_value="00")
    builder.set(SCE + "|Trigger Save Process", int_value=1)
    builder.wait(lambda: run.int_value(SCE + "|Process Finished") == 1 or run.int_value(SCE + "|Process Error") == 1,
                 "the scene file")
    if run.int_value(SCE + "|Process Error") == 1:
        raise RuntimeError("the scene file was not saved")
    builder.set("|M27350|Panel Mode", int_value=0)
    return os.path.join(stick, "JEX", "BELVONTAINE", "BELVONTAINE_00.SCE")


def export_demo_song_sounds(builder, stick):
    """The demo songs' performances and their list as a sound-list bundle on
    the stick. The list is emptied afterwards: the rows are this run's, the
    factory settings must not name them."""
    from API.Message import QueryResult_pb2 as Result
    from API.Message import SoundLibraryMessages_pb2 as Library
    run = builder.run
    request = Library.ExportSoundListBundleRequest(sound_list_object_id=run.object_id(DEMO_SOUNDS_LIST),
                                                   file_path=os.path.basename(stick) + "/" + DEMO_SOUNDS_FILE)
    answer = run.call("ExportSoundListBundle", request, Library.ExportSoundListBundleResponse,
                      service="SoundLibraryService")
    path = os.path.join(stick, DEMO_SOUNDS_FILE)
    if answer.result != Result.RESULT_OK or answer.num_files_exported != len(DEMO_SONG_TABLE) or \
            not os.path.isfile(path):
        raise RuntimeError("the demo song sounds were not exported (result %d, %d performances)"
                           % (answer.result, answer.num_files_exported))
    for index in range(len(DEMO_SONG_TABLE)):
        builder.set(DEMO_SOUNDS % index, int_64_value=0)
    return path


def copy_sample_data(data_root, sample_data):
    """The sample data of a data root, without its sounds and settings."""
    keep_out = {"Database", "M27350", "Quorvane.preferences", "M27350.settings", "External", "Export"}

    def ignored(folder, names):
        return [n for n in names if n in keep_out or n.endswith((".bak", ".tmp"))]
    shutil.copytree(sample_data, data_root, symlinks=True, ignore=ignored, dirs_exist_ok=True)


# A start on a loaded machine (two cores, a sanitizer build, other runs
# beside) takes many times the usual two seconds; the deadline is for one
# that hangs.
START_DEADLINE = 300


def serve(run, deadline=START_DEADLINE):
    """Waits until the keltrix run serves: its start-up line is out, its
    publisher is heard and it answers a request. Raises, naming the step it
    waited for, when keltrix ends first or the deadline passes."""
    from api_client import ApiClient
    from run_support import eventually
    began = time.monotonic()

    def left():
        return max(0.0, deadline - (time.monotonic() - began))

    def check(done, what):
        if run.program.poll() is not None:
            raise RuntimeError("keltrix ended (exit code %s) before %s" % (run.program.returncode, what))
        if not done:
            raise RuntimeError("keltrix did not start: %s did not come within %d s" % (what, deadline))

    check(eventually(lambda: "Initialized CPU Info." in run.output() or run.program.poll() is not None, left()),
          "its start-up line")
    run.client = ApiClient(run.port)
    check(eventually(lambda: run.program.poll() is not None or run.client.wait_for_subscription(min(5.0, left())),
                     left()), "a publisher message")

    def answers():
        if run.program.poll() is not None:
            return True
        try:
            return run.value("|Current Performance|Select") is not None
        except TimeoutError:
            return False
    check(eventually(answers, left()), "an answer to a request")
    print("make_factory_content: keltrix serves after %.1f s" % (time.monotonic() - began), file=sys.stderr)


def main(keltrix, dsp, python_dir, factory, sample_data=None):
    sys.path[:0] = [python_dir] + SUPPORT
    from keltrix_run import KeltrixRun
    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="quorvane-factory-content-")
    root = os.path.join(folder, "platform-root")
    os.makedirs(root)
    if sample_data is not None and os.path.isdir(sample_data):
        copy_sample_data(os.path.join(folder, "FileSystem"), sample_data)
    stick = make_stick(folder, root)
    run = KeltrixRun(keltrix, dsp, folder, "factory-content")
    try:
        serve(run)
        manifest = None
        if sample_data is not None:
            listed = subprocess.run([sys.executable, os.path.join(HERE, "../../../../scripts/make-factory-data"), folder,
                                     "--manifest"], capture_output=True, text=True)
            manifest = json.loads(listed.stdout) if listed.returncode == 0 else None
            songs = [song["song"] for song in DEMO_SONG_TABLE]
            if manifest is not None and manifest.get("demo_songs") != songs:
                raise RuntimeError("the demo songs %s are not those the performances are for: %s"
                                   % (manifest.get("demo_songs"), songs))
        builder = Builder(run, os.path.join(folder, "FileSystem"), manifest)
        adjust = "|System Preferences|Debug Settings|Adjust Settings For Product"
        builder.set(adjust, int_value=1)
        builder.new_current_performance("Probe", scene_uuid(255))
        builder.find_models()
        rows = [builder.scene(index, scene) for index, scene in enumerate(SCENE_TABLE)]
        for index, song in enumerate(DEMO_SONG_TABLE):
            builder.demo_song(index, song)
        # The first scene is the one the instrument starts with.
        builder.set("|Current Performance|Select", int_64_value=rows[0])
        builder.wait(lambda: run.value("|Current Performance|Object|Name").string_value == SCENE_TABLE[0]["name"],
                     "the first scene")
        builder.set(adjust, int_value=0)
        scene_file = save_scene_file(builder, stick)
        demo_file = export_demo_song_sounds(builder, stick)
        if run.quit() != 0:
            raise RuntimeError("keltrix did not end after Quit")
        os.makedirs(factory, exist_ok=True)
        data_root = os.path.join(folder, "FileSystem")
        for source, name in ((scene_file, "FactoryScenes.SCE"),
                             (os.path.join(data_root, "Quorvane.preferences"), "Quorvane.preferences"),
                             (os.path.join(data_root, "M27350.settings"), "M27350.settings"),
                             (demo_file, DEMO_SOUNDS_FILE)):
            shutil.copyfile(source, os.path.join(factory, name + ".tmp"))
            os.replace(os.path.join(factory, name + ".tmp"), os.path.join(factory, name))
    except Exception:
        run.stop()
        print(run.output(), file=sys.stderr)
        raise
    finally:
        run.stop()
    shutil.rmtree(folder, ignore_errors=True)
    print("factory content: %d scenes in %s, %.1f s" % (len(SCENE_TABLE), factory, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
