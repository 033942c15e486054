"""A setting mode in keltrix, driven through the panel stand-in: the master
tune stepped with switch 31 and kept with 33 or restored with 29, read by
path and found in the preferences file after shutdown.
Usage: M27350SettingModeRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR PROTOC SCHEMA_ROOT"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, finish, tap  # noqa: E402

TUNE = "|System Preferences|Master Tune"
MODE = "|M27350|Panel Mode"


def enter_master_tuning(rig):
    # A press while a mode is being built is dropped: the knobs are asked
    # for once the mode's own set is in place.
    rig.set(MODE, 1)
    rig.read_until(asked_for_knob_4)
    check(rig.leds().get(6, ("off", 0))[0] == "blink", "LED 6 blinks in mode 1")


def stored_preferences(folder, protoc, schema_root):
    for top, _, names in os.walk(folder):
        if "Quorvane.preferences" in names:
            data = open(os.path.join(top, "Quorvane.preferences"), "rb").read()
            header = int.from_bytes(data[4:8], "little")
            decoded = subprocess.run([protoc, "-I", schema_root, "--decode=TavuProtocolMessage.SystemPreferences",
                                      "Engine/SystemPreferences.proto"], input=data[12 + header:],
                                     capture_output=True)
            check(data[:4] == b"Tavu" and decoded.returncode == 0, "protoc decodes the payload: %s" % decoded.stderr)
            return decoded.stdout.decode(errors="replace")
    check(False, "a preferences file under %s" % folder)
    return ""


def main(keltrix, dsp, stand_in, python_dir, protoc, schema_root):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    try:
        rig.start()
        check(rig.wait_for_playing(), "the start-up ends in the playing mode")
        rig.set(TUNE, 0)
        enter_master_tuning(rig)
        for expected in (1, 2):
            tap(rig, 31)
            check(rig.wait_for_value(TUNE, expected), "31 steps the master tune to %d" % expected)
        tap(rig, 33)
        check(rig.wait_for_value(MODE, 0), "33 returns to mode 0")
        check(rig.get(TUNE) == 2, "33 keeps the master tune")
        rig.read_until(asked_for_knob_4)

        enter_master_tuning(rig)
        tap(rig, 31)
        check(rig.wait_for_value(TUNE, 3), "31 steps once more")
        tap(rig, 29)
        check(rig.wait_for_value(MODE, 0), "29 returns to mode 0")
        check(rig.wait_for_value(TUNE, 2), "29 restores the master tune")
    finally:
        rig.stop()
    check(rig.program is not None and rig.program.returncode == 0, "keltrix shuts down on SIGINT")
    text = stored_preferences(rig.folder, protoc, schema_root)
    tune = re.search(r"master_tune_cents\s*\{[^}]*value:\s*([-0-9.e]+)", text)
    check(tune is not None and float(tune.group(1)) == 2.0, "the stored master tune is 2: %s" % text[:400])
    return finish(rig, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
