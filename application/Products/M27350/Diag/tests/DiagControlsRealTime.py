"""keltrix booted "panel-test" on a PC, driven through the panel stand-in: the
touch-bar tests follow the device's calibration reports, the bend lever's
calibration is written and saved, the keyboard test records the keybed in
the member id file, and the last power-off test runs the shutdown script.
In "factory-test" with the boot side's files of a good board, the internal
tests run by themselves and report each step to the jig.
Usage: DiagControlsRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR PROTOC MANUFACTURER_ID"""

import glob
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../Panel/tests/support"))

from m27350_panel_rig import PanelRig, check, finish  # noqa: E402
from panel_stand_in import factory_digits  # noqa: E402
from run_support import eventually, failures  # noqa: E402
from DiagPanelRealTime import MidiOutPipe, read_until_digits, release, report  # noqa: E402

LEVER = "|M27350|Keyboard|Bend Lever|"


def settings_file(rig):
    found = glob.glob(os.path.join(rig.folder, "**", "M27350.settings"), recursive=True)
    return found[0] if found else None


def modified(path):
    return os.path.getmtime(path) if path and os.path.exists(path) else 0


def key(note):
    """The keybed's key of a note while the test's keybed type 3 holds."""
    return note - 21


def lever_drawings(values):
    """The LED commands the lever test draws for these values: both digits
    and three columns, then one lamp a column for each end reached (drawn
    before the value counts)."""
    count, top, bottom, high, low = 0, False, False, 0, 65535
    for value in values:
        count += 16 + 24 + (9 if top else 0) + (9 if bottom else 0)
        if value >= high:
            high, top = value, top or value > 652
        if value <= low:
            low, bottom = value, bottom or value < 364
    return count


def new_rig(keltrix, dsp, stand_in, python_dir, mode="panel-test"):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    os.makedirs(os.path.join(rig.root, "proc"))
    with open(os.path.join(rig.root, "proc", "cmdline"), "w") as f:
        f.write("console=ttyO2,115200n8 root=/dev/mmcblk0p2 %s\n" % mode)
    return rig


def write(rig, path, content):
    full = os.path.join(rig.root, path.lstrip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode())


def image(high, low):
    return b"\x5a" * 192 + bytes([high, low]) + b"\x5a" * 62


def good_board(rig):
    """The files the boot side leaves on a board whose checks all pass."""
    write(rig, "/sys/devices/virtual/hbx_panel_dev/hbx_panel/ep_versions",
          "panel_cypress_2 0102\npanel_cypress_3 0304\npanel_cypress 0506\n")
    write(rig, "/tmp/wqm_ver", "WQM3_System.bin 0708")
    for name, version in (("WQM3_System.bin", (7, 8)), ("m27350_JackSystem.bin", (5, 6)),
                          ("m27350_PanelSystem.bin", (1, 2)), ("m27350_SensorSystem.bin", (3, 4))):
        write(rig, "/panels_fw/" + name, image(*version))
    for name in ("jack", "wqm3", "panel", "sensor"):
        write(rig, "/panels_fw/update_result_" + name, "programmed success\n")
    write(rig, "/tmp/getsid", "SUCCESS\n")
    write(rig, "/tmp/memcheck", "SUCCESS\n")
    write(rig, "/sys/block/mmcblk0/device/cid", "150100424a5442520123456789abcdef\n")
    write(rig, "/proc/bus/usb/devices", "x" * 1020 + "JEX Belvontaine\n")
    write(rig, "/sys/devices/platform/ehci-omap.0/port3_overcurrent", "0\n")


def internal_run(rig, manufacturer):
    good_board(rig)
    rig.start()
    records, digits = read_until_digits(rig, "01.00.01.")
    check(digits == "01.00.01.", "the version test shows the product's version: %r" % digits)
    pipe = MidiOutPipe(rig.root)
    try:
        # The first reports went out before the pipe was read; the tap runs on.
        release(rig, 42)
        expected = b"".join(report(manufacturer, *r) for r in (
            (0x6E, 1), (0x6E, 2), (0x6C, 1, 0), (0x6E, 2), (0x6C, 2, 0), (0x6E, 3), (0x6C, 1, 0), (0x6E, 4),
            (0x6C, 1, 0), (0x6E, 4), (0x6C, 2, 0), (0x6E, 4), (0x6C, 3, 0), (0x6E, 4), (0x6C, 4, 0), (0x6E, 5),
            (0x6C, 1, 0), (0x6E, 6)))
        check(pipe.wait_for(expected), "the jig hears each internal test in order: %s" % pipe.receive().hex(" "))
    finally:
        pipe.close()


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
    check(eventually(lambda: modified(settings_file(rig)) > before, 30), "the settings are written afterwards")
    for line in range(2, 9):
        rig.panel.act("calibration line %d" % line)

    # The bend lever: both ends, the centre, then the tap.
    records, digits = read_until_digits(rig, "03.01.  ")
    check(digits == "03.01.  ", "the last touch bar leads to the lever test: %r" % digits)
    before = modified(settings_file(rig))
    rig.panel.read()
    # A sweep of lever events: each draws its position display, none is lost.
    sweep = list(range(300, 701)) + [300, 500]
    for value in sweep:
        rig.panel.act("analog 12 %d" % value)
    expected_leds = lever_drawings(sweep)
    records, writes = [], []
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        state = rig.panel.read()
        records += state["records"]
        writes += state["writes"]
        if len([r for r in records if r["code"] in (1, 2, 3)]) >= expected_leds:
            break
        time.sleep(0.02)
    leds = len([r for r in records if r["code"] in (1, 2, 3)])
    check(leds == expected_leds, "every LED command of the sweep arrived: %d of %d" % (leds, expected_leds))
    check(writes and max(writes) <= 256, "each write within the device's 256 bytes: %s" % max(writes or [0]))
    digits = factory_digits(state["panel"]["leds"])
    check(digits.endswith("7.D."), "the display ends on the last value, 125: %r" % digits)
    release(rig, 42)
    records, digits = read_until_digits(rig, "04.01.  ")
    check(digits == "04.01.  ", "the tap passes the lever test: %r" % digits)
    expected = {"Max": 690, "Min": 310, "Center Max": 510, "Center Min": 490}
    got = {name: rig.get(LEVER + name) for name in expected}
    check(got == expected, "the lever calibration: %s" % got)
    check(eventually(lambda: modified(settings_file(rig)) > before, 30), "the settings file is rewritten")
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
    check(eventually(lambda: os.path.exists(marker), 30), "the shutdown script ran")
    check(rig.program.poll() is None, "keltrix runs on after the stand-in script")


def main(keltrix, dsp, stand_in, python_dir, protoc, manufacturer):
    parts = ((lambda rig: touch_bars_and_lever(rig, protoc), "panel-test"), (keyboard_and_power_off, "panel-test"),
             (lambda rig: internal_run(rig, int(manufacturer, 0)), "factory-test"))
    rigs = []
    for part, mode in parts:
        rigs.append(new_rig(keltrix, dsp, stand_in, python_dir, mode))
        try:
            part(rigs[-1])
        finally:
            rigs[-1].stop()
        if failures:
            break
    return finish(*rigs, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
