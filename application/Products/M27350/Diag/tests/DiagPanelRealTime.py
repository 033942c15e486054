"""keltrix booted "panel-test" on a PC: the factory test application's first
display, the scene switch that starts the sensor tests, a wrong switch's
full-panel error and the reverb switch that clears it.
The jig's reports reach the "USB MIDI" pipe, an external output of a PC run.
Usage: DiagPanelRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR MANUFACTURER_ID"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../Panel/tests/support"))

from m27350_panel_rig import PanelRig, check, finish  # noqa: E402
from panel_stand_in import factory_digits  # noqa: E402

LOCAL_CONTROL = "|System Preferences|Local Control"


def read_until_digits(rig, text, timeout=30):
    """Reads until the panel's digits show the text; returns the records read
    and the digits of the last panel read with them."""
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
    """A press and release of the switch, as the jig's tests wait for."""
    rig.panel.act("switch on %d" % switch)
    rig.panel.act("switch off %d" % switch)


class MidiOutPipe:
    """The reading end of a MIDI output pipe, by default the "USB MIDI" one."""

    def __init__(self, root, name="usb-midi-out"):
        self.fd = os.open(os.path.join(root, "dev", name), os.O_RDONLY | os.O_NONBLOCK)
        self.received = b""

    def receive(self):
        while True:
            try:
                piece = os.read(self.fd, 4096)
            except BlockingIOError:
                break
            if not piece:
                break
            self.received += piece
        # Active sensing comes between messages whenever the port is quiet,
        # the MIDI clock between and inside them.
        return self.received.replace(b"\xfe", b"").replace(b"\xf8", b"")

    def wait_for(self, data, timeout=30):
        deadline = time.monotonic() + timeout
        while data not in self.receive() and time.monotonic() < deadline:
            time.sleep(0.02)
        return data in self.receive()

    def close(self):
        os.close(self.fd)


def report(manufacturer, command, *data):
    return bytes([0xF0, manufacturer, 0x22, 0x00, 0x01, 0x43, command, *data, 0xF7])


def led_records(records, code):
    return [r["p"][3] for r in records if r["code"] == code]


def main(keltrix, dsp, stand_in, python_dir, manufacturer):
    manufacturer = int(manufacturer, 0)
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    pipe = None
    os.makedirs(os.path.join(rig.root, "proc"))
    with open(os.path.join(rig.root, "proc", "cmdline"), "w") as f:
        f.write("console=ttyO2,115200n8 root=/dev/mmcblk0p2 panel-test\n")
    try:
        rig.start()
        records, digits = read_until_digits(rig, " PTEST")
        check(digits == " PTEST", "the panel test's choice shows: %r" % digits)
        codes = [r["code"] for r in records]
        check(8 in codes, "all LEDs off when the mode starts")
        first_blink = codes.index(3) if 3 in codes else -1
        check(8 in codes and codes.index(8) < first_blink, "all off comes first: %s" % codes[:12])
        blinking = sorted(r["p"][3] for r in records if r["code"] == 3 and r["p"][2] == 0x5F)
        check(blinking == list(range(2, 10)), "LEDs 2 to 9 blink at 2 Hz, brightness 127: %s" % blinking)

        pipe = MidiOutPipe(rig.root)
        rig.set(LOCAL_CONTROL, 0)
        check(rig.get(LOCAL_CONTROL) == 0, "local control off before the test")
        rig.panel.act("switch on 34")
        rig.panel.act("switch off 34")
        records, digits = read_until_digits(rig, "02.01.  ")
        check(digits == "02.01.  ", "scene 2 starts external main test 2: %r" % digits)
        check(30 in [r["code"] for r in records], "the sensor calibration is stopped (command 30)")
        offs = led_records(records, 1)
        check(sorted(set(offs)) == list(range(236)), "every LED switched off: %d commands" % len(offs))
        check(rig.wait_for_value(LOCAL_CONTROL, 1), "the set-up turns local control on")
        expected = report(manufacturer, 0x6F, 2) + report(manufacturer, 0x6D, 1)
        check(pipe.wait_for(expected), "the jig hears main test 2, sub-test 1: %s" % pipe.receive().hex(" "))

        # A switch the test did not ask for: every lamp on, "ILSW" and its id.
        rig.panel.act("switch on 7")
        rig.panel.act("switch off 7")
        records, digits = read_until_digits(rig, "ILSW07")
        check(digits == "ILSW07", "a wrong switch shows ILSW and its id: %r" % digits)
        ons = led_records(records, 2)
        check(sorted(set(ons)) == list(range(236)) and ons[:236] == list(range(236)),
              "the full-panel switch reached the stand-in whole: %d commands" % len(ons))
        table = rig.leds()
        dark = [led for led in range(236) if not (113 <= led <= 160) and table.get(led, ("off", 0))[0] == "off"]
        check(dark == [], "every lamp outside the digits lit: %s" % dark)

        # Only the reverb switch acts now; its release sets the test up again.
        rig.panel.act("switch on 12")
        rig.panel.act("switch off 12")
        rig.panel.act("switch on 40")
        rig.panel.act("switch off 40")
        records, digits = read_until_digits(rig, "02.01.  ")
        check(digits == "02.01.  ", "the reverb switch restarts the test: %r" % digits)
        check(rig.leds().get(0, ("off", 0))[0] == "off", "LED 0 dark again")
        check(rig.program.poll() is None, "keltrix runs on")
    finally:
        if pipe is not None:
            pipe.close()
        rig.stop()
    return finish(rig)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
