"""A scene-file save from mode 18 that ends in Err leaves the stick as it
was, in keltrix with the panel stand-in and a USB medium stand-in: with no
scene stored, saving over an existing file keeps that file byte for byte,
and saving to a fresh number leaves no file; neither leaves a stray file.
Usage: M27350SCEFileSaveErrRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, HERE)

from m27350_panel_rig import PanelRig, check, finish, tap  # noqa: E402
from M27350SCEFileModeRealTime import BASE, MODE, enter, row, shows, start, tap_until  # noqa: E402
from run_support import eventually  # noqa: E402

SCENES = "|M27350|Scene Control|Scenes|Items|%d"
OLD_NAME = "BELVONTAINE_05.SCE"
# Not a scene the instrument made: the save must not read or rewrite it.
OLD_BYTES = b"an older scene file, kept as it is\n" * 40


def listing(folder):
    return sorted(os.listdir(folder))


def saves_with_err(rig, number, confirmations, text):
    """Steps to the number from 00, confirms, and sees the save fail."""
    enter(rig, 18)
    check(shows(rig, "SAVE", "00"), "%s: mode 18 starts at 00" % text)
    for step in range(1, number + 1):
        shown = "%02d" % step + ("." if step == 5 else "")
        tap_until(rig, 11, "SAVE", shown, "%s: 11 steps to %s" % (text, shown))
    for _ in range(confirmations - 1):
        tap_until(rig, 31, "SurE", "%02d." % number, "%s: the overwrite is asked for" % text)
    tap(rig, 31)
    check(rig.wait_for_value(BASE + "|Process Error", 1, 60), "%s: the save fails" % text)
    check(rig.get(BASE + "|Process Finished") == 0, "%s: nothing finished" % text)
    check(rig.wait_for_value(MODE, 0, 30), "%s: mode 0 returns" % text)


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    try:
        stick = start(rig)
        folder = os.path.join(stick, "JEX", "BELVONTAINE")
        os.makedirs(folder)
        old = os.path.join(folder, OLD_NAME)
        with open(old, "wb") as f:
            f.write(OLD_BYTES)
        check([row(rig, SCENES % i) for i in range(4)] == [0] * 4, "no scene is stored")

        # Over the existing file: asked, confirmed, Err.
        saves_with_err(rig, 5, 2, "over 05")
        check(open(old, "rb").read() == OLD_BYTES, "the old file is byte for byte as it was")
        check(listing(folder) == [OLD_NAME], "no stray file: %r" % listing(folder))

        # To a fresh number: Err, and no file at all.
        saves_with_err(rig, 6, 1, "to 06")
        check(not os.path.exists(os.path.join(folder, "BELVONTAINE_06.SCE")), "no file 06")
        check(listing(folder) == [OLD_NAME], "still no stray file: %r" % listing(folder))
        check(open(old, "rb").read() == OLD_BYTES, "the old file is still as it was")
        check(eventually(lambda: rig.program.poll() is None, 1), "keltrix runs")
    finally:
        rig.stop()
    return finish(rig)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
