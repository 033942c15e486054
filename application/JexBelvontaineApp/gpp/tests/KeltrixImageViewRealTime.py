"""platform/DspProgram/image_view.py against the real keltrix with the
factory sample data: a current performance of one patch takes each
registered voice model in turn, C4 comes in on the USB MIDI pipe, and the
viewer finds the patch active with that model and a voice of it, named by
the model type the image gives, with the note and pitch its words say; the
note-off ends the voice or shows its key up. The viewer's printout shows
the same. An insert of an aux track set to the tape echo is listed by its
effect type.
Usage: KeltrixImageViewRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR SOURCE_ROOT"""

import importlib.util
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from keltrix_run import KeltrixRun  # noqa: E402
from run_support import check, eventually, outcome  # noqa: E402

PATCH = "|Current Performance|Object|Tracks|0|Object|Program|Patches|0"
C4 = 60
TAPE_ECHO = 76
# The registered models whose patch plays a default sound, by the viewer's
# name for each.
MODELS = {
    "QN-1 Analog Synthesizer": "analog synth",
    "RQ-1 LHT Electric Piano": "electric piano",
    "TW-3 Tonewheel Organ": "tonewheel organ",
    "Jex Belvontaine Organ": "combo organ (Jex)",
    "ZR-1 Combo Organ": "combo organ (ZR-1)",
}


def load_viewer(source_root):
    found = importlib.util.spec_from_file_location("image_view",
                                                  os.path.join(source_root, "platform/DspProgram/image_view.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def image(viewer, root):
    """The area and its newest block, or None before the area exists."""
    try:
        window = viewer.read_window(root, viewer.PARAMETERS)
    except OSError:
        return None
    return window, viewer.newest(window, viewer.RING_WRITE_COUNTER, viewer.RING_START, viewer.BLOCK, 4)


def voices_of(viewer, root, name):
    seen = image(viewer, root)
    return [] if seen is None else [v for v in viewer.voices(*seen) if v["model"] == name]


def active_models(viewer, root):
    seen = image(viewer, root)
    if seen is None:
        return ""
    return [line for line in viewer.describe(*seen) if line.startswith("active patches:")][0]


def registered_models(run):
    """The voice models a program patch's "Type" offers, by registry index."""
    from API.Message import ObjectMessages_pb2 as Objects
    from API.Message import ParameterDescriptorMessages_pb2 as Descriptors
    descriptor = run.call("GetParameterDescriptor", Objects.GetParameterDescriptorRequest(
        object_path=run._where(PATCH + "|Type")), Objects.GetParameterDescriptorResponse).value_descriptor_id
    digest = run.call("GetDigest", Descriptors.GetParameterDescriptorDigestRequest(value_descriptor_id=descriptor),
                      Descriptors.GetParameterDescriptorDigestResponse, service="ParameterDescriptorService")
    return list(digest.string_list_value)


def sample_player_words(viewer):
    """The sample players' voices say a rate to their sample: a voice block
    of each with the rate of its sample's own pitch and full level."""
    for kind, amp_at in ((1, 156), (5, 260)):
        voice = bytearray(viewer.VOICE)
        voice[68:72] = (1 << 26).to_bytes(4, "little")
        voice[amp_at:amp_at + 2] = (32767).to_bytes(2, "little")
        note, pitch, amp = viewer.decode_voice(kind, bytes(voice))
        check(note is None and "x1.0000, +0 cents from its sample" in pitch and amp.startswith("amp 32767"),
              "model type %d: %s %s %s" % (kind, note, pitch, amp))


def main(keltrix, dsp, source_root):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-image-view-")
    made = subprocess.run([sys.executable, os.path.join(source_root, "scripts/make-factory-data"),
                           os.path.join(folder, "FileSystem")], capture_output=True, text=True, timeout=300)
    check(made.returncode == 0, "the factory data is made: %s%s" % (made.stdout, made.stderr))
    viewer = load_viewer(source_root)
    sample_player_words(viewer)
    run = KeltrixRun(keltrix, dsp, folder, arguments=("hw:0,0",))
    try:
        check(run.connect(), "keltrix started")
        check(run.new_performance([1, 2]) != 0, "a performance of an instrument and an aux track is current")
        program = run.child("|Current Performance|Object|Tracks|0|Object", "Program")
        run.create_children(run.child(program, "Patches"), 1, 0)
        check(eventually(lambda: run.object_id(PATCH) is not None, 30), "its program has a patch")
        registered = registered_models(run)
        check(all(model in registered for model in MODELS), "every model registers: %s" % registered)
        pipe = os.open(os.path.join(run.root, "dev/usb-midi-in"), os.O_WRONLY | os.O_NONBLOCK)
        try:
            for model, name in MODELS.items():
                if model not in registered:
                    continue
                run.set_value(PATCH + "|Type", int_value=registered.index(model))
                check(eventually(lambda: "0:%s(" % name in active_models(viewer, run.root), 30),
                      "the active patch is the %s: %s" % (name, active_models(viewer, run.root)))
                os.write(pipe, bytes([0x90, C4, 0x64]))
                check(eventually(lambda: voices_of(viewer, run.root, name), 30), "C4 starts a %s voice" % name)
                view = subprocess.run([sys.executable, os.path.join(source_root, "platform/DspProgram/image_view.py"),
                                       run.root], capture_output=True, text=True, timeout=60)
                print(view.stdout)
                voice = (voices_of(viewer, run.root, name) or [{}])[0]
                check(voice.get("note") == C4, "the %s voice's words give C4: %s" % (name, voice))
                check(voice.get("amp") and voice.get("patch") == 0, "its amp words and its patch: %s" % voice)
                check(re.search(r"voice +\d+  %s +note C4 " % re.escape(name), view.stdout),
                      "the viewer prints its voice as C4: %s" % view.stdout)
                os.write(pipe, bytes([0x80, C4, 0x00]))
                check(eventually(lambda: all("(key up)" in v["amp"] for v in voices_of(viewer, run.root, name)), 30),
                      "after the note-off the %s voice ends or shows its key up: %s" % (
                          name, voices_of(viewer, run.root, name)))
        finally:
            os.close(pipe)
        # An aux track's insert: the slot is listed with its effect type.
        inserts = "|Current Performance|Object|Tracks|1|Object|Effect Rack|Insert Effects"
        check(eventually(lambda: run.object_id(inserts) is not None, 30), "the aux track has its inserts")
        check(len(run.create_children(inserts, 4)) == 4, "four insert slots")
        types = struct.unpack_from("<%dI" % viewer.NUM_ALGORITHMS, image(viewer, run.root)[0], viewer.EFFECT_TYPES)
        check(TAPE_ECHO in types, "the area's head lists the tape echo: %s" % (types,))
        run.set_value(inserts + "|0|Type", int_value=types.index(TAPE_ECHO) if TAPE_ECHO in types else 0)

        def effects():
            seen = image(viewer, run.root)
            return [line for line in viewer.describe(*seen) if line.startswith("effect slots:")][0]
        check(eventually(lambda: ":Tape Echo" in effects() and ":Off (bypassed)" in effects(), 30),
              "the viewer names the insert's effect type: %s" % effects())
        check(run.quit() == 0, "keltrix ends with 0")
    finally:
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[4]))
