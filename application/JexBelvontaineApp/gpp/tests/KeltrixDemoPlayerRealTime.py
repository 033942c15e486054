"""Demo mode of the real keltrix on a PC: the demo songs of
scripts/make-factory-data in the demo folder, the PC's demo player linked as
/usr/bin/aplaymidi under the platform root, the USB MIDI port the
instrument's own input ("hw:0,0") and a current performance whose one patch
is the tonewheel organ. "Playing" set to 1 starts the first song: its notes
come through the player and start voices in the DSP's image; "Playing" set
to 0 stops the player and the voices end. platform/DspProgram/image_view.py
shows the organ's voices and patch meanwhile.
Usage: KeltrixDemoPlayerRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR SOURCE_ROOT"""

import importlib.util
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from keltrix_run import KeltrixRun  # noqa: E402
from run_support import check, eventually, make_platform_root, outcome  # noqa: E402

TONEWHEEL_INDEX = 5
PLAYING = "|M27350|Demo Song|Playing"


def image_viewer(source_root):
    found = importlib.util.spec_from_file_location("image_view",
                                                  os.path.join(source_root, "platform/DspProgram/image_view.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def voices(viewer, root):
    try:
        window = viewer.read_window(root, viewer.PARAMETERS)
    except OSError:
        return -1
    block = viewer.newest(window, viewer.RING_WRITE_COUNTER, viewer.RING_START, viewer.BLOCK, 4)
    return int.from_bytes(block[viewer.VOICE_COUNT:viewer.VOICE_COUNT + 4], "little", signed=True)


def main(keltrix, dsp, source_root):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-demo-")
    root = os.path.join(folder, "platform-root")
    make_platform_root(root)
    os.makedirs(os.path.join(root, "usr", "bin"))
    os.symlink(os.path.join(source_root, "platform/DemoPlayer/aplaymidi"), os.path.join(root, "usr/bin/aplaymidi"))
    made = subprocess.run([sys.executable, os.path.join(source_root, "scripts/make-factory-data"),
                           os.path.join(folder, "FileSystem"), "--only", "demosongs"], capture_output=True, text=True)
    check(made.returncode == 0, "the demo songs are made: %s%s" % (made.stdout, made.stderr))
    viewer = image_viewer(source_root)
    run = KeltrixRun(keltrix, dsp, folder, arguments=("hw:0,0",))
    try:
        check(run.connect(), "keltrix started")
        performance, patch = run.new_patch()
        run.set_value(run.child(patch, "Type"), int_value=TONEWHEEL_INDEX)
        row = run.write_to_database(performance)
        check(row > 0, "the performance is stored")
        run.set_value("|Current Performance|Select", int_64_value=row)
        check(eventually(lambda: run.object_id("|Current Performance|Object|Tracks|0|Object|Program|Patches|0")
                         is not None, 60), "the performance is current")
        check(voices(viewer, root) == 0, "silent before the demo")

        check(run.set_value(PLAYING, int_value=1, user=True) == 0, "the demo starts")
        check(eventually(lambda: voices(viewer, root) > 0, 30), "the first song's notes start voices")
        check(run.int_value(PLAYING) == 1, "the demo plays")
        # What a user sees of it with the image viewer.
        view = subprocess.run([sys.executable, os.path.join(source_root, "platform/DspProgram/image_view.py"), root],
                              capture_output=True, text=True, timeout=60)
        print(view.stdout)
        check("tonewheel organ" in view.stdout and "active patches: " in view.stdout and " voice " in view.stdout,
              "image_view.py shows the organ's voices and patch: %s%s" % (view.stdout, view.stderr))
        check(run.set_value(PLAYING, int_value=0, user=True) == 0, "the demo stops")
        check(eventually(lambda: voices(viewer, root) == 0, 30), "its voices end")
        check(eventually(lambda: subprocess.run(["pgrep", "-f", os.path.join(root, "usr/bin/aplaymidi")],
                                                capture_output=True).returncode != 0, 30), "the player is gone")
        check(run.quit() == 0, "keltrix ends with 0")
    finally:
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[4]))
