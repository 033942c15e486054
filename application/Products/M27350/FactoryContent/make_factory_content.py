#!/usr/bin/env python3
"""Writes the product's factory folder: "FactoryScenes.SCE" (the 16 scenes),
"Quorvane.preferences" and "M27350.settings". The instrument makes them
itself: a keltrix run on a scratch data root builds each scene's performance
through its object API, stores it in its scene slot, saves the scene list to
a stick folder as a scene file, and on quitting writes its settings files.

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
    {"name": "Piano & Strings", "parts": {2: {"model": VLD1}, 3: {"model": PM1, "level": -60}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Bass / Piano", "parts": {3: {"model": QN1, "zone": (0, 54), "bass": True},
                                       2: {"model": VLD1, "zone": (55, 127)}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    {"name": "Piano & Organ", "parts": {2: {"model": VLD1}, 0: tonewheel("008400000", "008800000")},
     "effect": None, "delay": None, "reverb": "Reverb"},
    # C: electric piano
    {"name": "Tine EP", "parts": {1: {"model": RQ1}}, "effect": "Phaser", "delay": None, "reverb": "Reverb"},
    {"name": "EP Tremolo", "parts": {1: {"model": RQ1}}, "effect": "Auto-Pan", "delay": "Stereo/Cross Delay",
     "reverb": "Reverb"},
    {"name": "EP & Pad", "parts": {1: {"model": RQ1}, 3: {"model": QN1, "pad": True, "level": -90}},
     "effect": "Chorus", "delay": None, "reverb": "Reverb"},
    {"name": "Bass / EP", "parts": {3: {"model": QN1, "zone": (0, 52), "bass": True},
                                    1: {"model": RQ1, "zone": (53, 127)}},
     "effect": None, "delay": None, "reverb": "Reverb"},
    # D: synthesizers and stacks
    {"name": "Analog Lead", "parts": {3: {"model": QN1}}, "effect": None, "delay": "Stereo/Cross Delay",
     "reverb": "Reverb"},
    {"name": "PCM Strings", "parts": {3: {"model": PM1}}, "effect": "Chorus", "delay": None, "reverb": "Reverb"},
    {"name": "Organ / Lead", "parts": {0: tonewheel("888000000", "008800000", percussion=True),
                                       3: {"model": QN1, "zone": (72, 127)}},
     "effect": None, "delay": "Modulation Delay", "reverb": "Reverb"},
    {"name": "Stage Stack", "parts": {0: tonewheel("800000008", "008800000", vibrato=True),
                                      1: {"model": RQ1}, 2: {"model": VLD1}},
     "effect": None, "delay": None, "reverb": "Reverb"},
]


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
            piano = self.row_of(self.manifest.get("piano_types", {}).get("Factory Grand"))
            if piano:
                self.set(base + "|Piano Type Select", int_64_value=piano)
        if "zone" in part:
            low, high = part["zone"]
            self.set(TRACKS % track + "|Key Zone|Bottom Key", int_value=low)
            self.set(TRACKS % track + "|Key Zone|Top Key", int_value=high)
        if "level" in part:
            self.set(TRACKS % track + "|Output|Volume", int_value=part["level"])
        return model

    def aux_effect(self, track, effect):
        rack = TRACKS % track + "|Effect Rack|Insert Effects"
        if effect is None:
            return
        if not self.exists(rack + "|0"):
            self.run.create_children(rack, 1, 0)
        self.set(rack + "|0|Type", int_value=FX[effect])

    def scene(self, index, scene):
        name = scene["name"]
        row = self.new_current_performance(name, scene_uuid(index))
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
        row = self.run.write_to_database(self.run.object_id("|Current Performance|Object"), scene_uuid(index))
        if row == 0:
            raise RuntimeError("scene %s was not stored" % name)
        self.set(SCENES % index, int_64_value=row)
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
        builder = Builder(run, os.path.join(folder, "FileSystem"), manifest)
        adjust = "|System Preferences|Debug Settings|Adjust Settings For Product"
        builder.set(adjust, int_value=1)
        builder.new_current_performance("Probe", scene_uuid(255))
        builder.find_models()
        rows = [builder.scene(index, scene) for index, scene in enumerate(SCENE_TABLE)]
        # The first scene is the one the instrument starts with.
        builder.set("|Current Performance|Select", int_64_value=rows[0])
        builder.wait(lambda: run.value("|Current Performance|Object|Name").string_value == SCENE_TABLE[0]["name"],
                     "the first scene")
        builder.set(adjust, int_value=0)
        scene_file = save_scene_file(builder, stick)
        if run.quit() != 0:
            raise RuntimeError("keltrix did not end after Quit")
        os.makedirs(factory, exist_ok=True)
        data_root = os.path.join(folder, "FileSystem")
        for source, name in ((scene_file, "FactoryScenes.SCE"),
                             (os.path.join(data_root, "Quorvane.preferences"), "Quorvane.preferences"),
                             (os.path.join(data_root, "M27350.settings"), "M27350.settings")):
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
