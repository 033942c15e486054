"""keltrix booted "panel-test" on a PC, driven through the panel stand-in: the
touch-bar tests follow the device's calibration reports, the bend lever's
calibration is written and saved, the keyboard test records the keybed in
the member id file, and the last power-off test runs the shutdown script.
Usage: DiagControlsRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR PROTOC"""

import glob
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../Panel/tests/support"))

from m27350_panel_rig import PanelRig  # noqa: E402
from panel_stand_in import factory_digits  # noqa: E402

LEVER = "|M27350|Keyboard|Bend Lever|"
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def read_until_digits(rig, text, timeout=30):
    deadline = time.monotonic() + timeout
    records = []
    while True:
        state = rig.panel.read()
        records += state["records"]
        digits = factory_digits(state["panel"]["leds"])
        if digits == text or time.monotonic() > deadline:
            return records, digits
        time.sleep(0.02)


def release(rig, switch):
    rig.panel.act("switch on %d" % switch)
    rig.panel.act("switch off %d" % switch)


def wait_for(condition, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.05)
    return condition()


def settings_file(rig):
    found = glob.glob(os.path.join(rig.folder, "**", "M27350.settings"), recursive=True)
    return found[0] if found else None


def modified(path):
    return os.path.getmtime(path) if path and os.path.exists(path) else 0


def key(note):
    """The keybed's key of a note while the test's keybed type 3 holds."""
    return note - 21


def new_rig(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    os.makedirs(os.path.join(rig.root, "proc"))
    with open(os.path.join(rig.root, "proc", "cmdline"), "w") as f:
        f.write("console=ttyO2,115200n8 root=/dev/mmcblk0p2 panel-test\n")
    return rig


def touch_bars_and_lever(rig, protoc):
    rig.start()
    read_until_digits(rig, " PTEST")

    # Touch bars: each test asks for its line's calibration (command 29).
    release(rig, 34)
    records, digits = read_until_digits(rig, "02.01.  ")
    check(digits == "02.01.  ", "scene 2 starts the first touch-bar test: %r" % digits)
    check(any(r["code"] == 29 for r in records), "line 0's calibration is queued")
    rig.panel.act("calibration line 0")
    records, digits = read_until_digits(rig, "02.02.  ")
    check(digits == "02.02.  ", "a line's report advances: %r" % digits)
    check(any(r["code"] == 29 for r in records), "line 1's calibration is queued")
    before = modified(settings_file(rig))
    rig.panel.act("calibration parameter 1")
    rig.panel.act("calibration finished 1")
    records, digits = read_until_digits(rig, "02.03.  ")
    check(digits == "02.03.  ", "a parameter report does nothing, the last report advances: %r" % digits)
    check(wait_for(lambda: modified(settings_file(rig)) > before), "the settings are written afterwards")
    for line in range(2, 9):
        rig.panel.act("calibration line %d" % line)

    # The bend lever: both ends, the centre, then the tap.
    records, digits = read_until_digits(rig, "03.01.  ")
    check(digits == "03.01.  ", "the last touch bar leads to the lever test: %r" % digits)
    before = modified(settings_file(rig))
    for value in (700, 300, 500):
        rig.panel.act("analog 12 %d" % value)
    release(rig, 42)
    records, digits = read_until_digits(rig, "04.01.  ")
    check(digits == "04.01.  ", "the tap passes the lever test: %r" % digits)
    expected = {"Max": 690, "Min": 310, "Center Max": 510, "Center Min": 490}
    got = {name: rig.get(LEVER + name) for name in expected}
    check(got == expected, "the lever calibration: %s" % got)
    check(wait_for(lambda: modified(settings_file(rig)) > before), "the settings file is rewritten")
    path = settings_file(rig)
    if path:
        data = open(path, "rb").read()
        missing = list(expected.values())
        # The message follows the file's own head.
        for start in range(0, min(len(data), 64)):
            decoded = subprocess.run([protoc, "--decode_raw"], input=data[start:], capture_output=True)
            text = decoded.stdout.decode(errors="replace")
            if decoded.returncode == 0 and all((": %d\n" % v) in text for v in expected.values()):
                missing = []
                break
        check(missing == [], "the settings file holds the calibration: %s missing" % missing)


def keyboard_and_power_off(rig):
    # The system's shutdown script, a stand-in that says it ran.
    marker = os.path.join(rig.folder, "shutdown-ran")
    script = os.path.join(rig.root, "etc", "init.d", "start_shutdown.sh")
    os.makedirs(os.path.dirname(script))
    with open(script, "w") as f:
        f.write("#!/bin/sh\necho ran >> '%s'\n" % marker)
    os.chmod(script, 0o755)
    rig.start()
    read_until_digits(rig, " PTEST")

    # The keyboard test: the top key of 61 keys sets member id 5.
    release(rig, 8)
    records, digits = read_until_digits(rig, "TOPKEY")
    check(digits == "TOPKEY", "the keyboard test asks for the top key: %r" % digits)
    chosen = None
    for interval in (20, 40, 60, 100, 150, 200, 300, 500, 1000, 2000, 4000):
        # A key outside the velocity window is not taken: find an interval inside it.
        rig.panel.act("key on %d %d" % (key(84), interval))
        rig.panel.act("key off %d %d" % (key(84), interval))
        records, digits = read_until_digits(rig, "NEXTB6", timeout=1)
        if digits == "NEXTB6":
            chosen = interval
            break
    check(chosen is not None, "84 sets 61 keys and asks for B6 next: %r" % digits)
    member = glob.glob(os.path.join(rig.folder, "**", "MemberID"), recursive=True)
    check(bool(member) and open(member[0]).read() == "0005",
          "the member id file: %s" % (open(member[0]).read() if member else "none"))
    if chosen is None:
        return
    # Every key down to the bottom one; its release ends the test.
    for note in range(83, 23, -1):
        rig.panel.act("key on %d %d" % (key(note), chosen))
        rig.panel.act("key off %d %d" % (key(note), chosen))
    records, digits = read_until_digits(rig, "07.POFF")
    check(digits == "07.POFF", "the keyboard test passes to the power-off test: %r" % digits)
    check(rig.get("|System Preferences|Debug Settings|Keyboard Type") == 2, "61 keys: keybed type 2")
    check(rig.get("|System Preferences|Local Control") == 1, "local control on again")

    # Power off: the tap steps on to the test that shuts the system down.
    release(rig, 42)
    check(wait_for(lambda: os.path.exists(marker)), "the shutdown script ran")
    check(rig.program.poll() is None, "keltrix runs on after the stand-in script")


def main(keltrix, dsp, stand_in, python_dir, protoc):
    for part in (lambda rig: touch_bars_and_lever(rig, protoc), keyboard_and_power_off):
        rig = new_rig(keltrix, dsp, stand_in, python_dir)
        try:
            part(rig)
        finally:
            rig.stop()
        if failures:
            print(rig.output())
            print("%d failure(s)" % len(failures))
            return 1
        rig.remove()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
