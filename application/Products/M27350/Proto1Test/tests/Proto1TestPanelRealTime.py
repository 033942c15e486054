"""keltrix booted in "proto1_test" seen from outside: the prototype's set is
built at start, its steady LEDs lit, the all-LEDs-on test lights the whole
panel, a switch writes its debug setting, and what is written to the PC's
virtual MIDI pipe leaves the USB MIDI pipe.
Usage: Proto1TestPanelRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../Panel/tests/support"))

from m27350_panel_rig import PanelRig, check, finish  # noqa: E402
from run_support import eventually  # noqa: E402

DEBUG = "|System Preferences|Debug Settings|"
STEADY = (12, 14, 21, 28, 29, 30, 31, 32, 33, 35, 37, 41, 50)


def lit(led):
    return lambda records: any(r["code"] == 2 and r["p"][3] == led for r in records)


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    try:
        os.makedirs(os.path.join(rig.root, "proc"))
        with open(os.path.join(rig.root, "proc", "cmdline"), "w") as f:
            f.write("console=ttyS2 proto1_test\n")
        rig.start()
        # The last steady LED is lit last while the set is built.
        rig.read_until(lit(50))
        table = rig.leds()
        for led in STEADY:
            check(table.get(led) == ("on", 127), "LED %d lit steadily: %r" % (led, table.get(led)))
        for led in (0, 100, 235):
            check(table.get(led, ("off", 0))[0] == "off", "LED %d dark: %r" % (led, table.get(led)))
        check(table.get(6) == ("on", 127), "the Scene row shows Normal (Synth): %r" % (table.get(6),))

        rig.set(DEBUG + "All LED On", 1)
        rig.read_until(lit(235))
        table = rig.leds()
        dark = [led for led in range(236) if table.get(led, ("off", 0))[0] != "on"]
        check(dark == [], "every LED lit by the test: %s dark" % dark)
        check(236 not in table, "LED 236 never addressed")
        rig.set(DEBUG + "All LED On", 0)

        check(rig.panel.do("switch on 34") == "ok", "keltrix took switch 34")
        check(rig.panel.do("switch off 34") == "ok", "keltrix took its release")
        check(eventually(lambda: rig.get(DEBUG + "McBSP1 Output") == 2, 30), "switch 34 chose the stereo test signal")

        sent = bytes([0x90, 0x3C, 0x64, 0xF8, 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7])
        out = os.open(os.path.join(rig.root, "dev", "usb-midi-out"), os.O_RDWR | os.O_NONBLOCK)
        into = os.open(os.path.join(rig.root, "dev", "virtual-midi-in"), os.O_RDWR | os.O_NONBLOCK)
        try:
            os.write(into, sent)
            received = b""

            def arrived():
                nonlocal received
                try:
                    received += os.read(out, 4096)
                except BlockingIOError:
                    pass
                return sent in received

            check(eventually(arrived, 30), "the virtual port's bytes left USB MIDI unchanged: %s" % received.hex())
        finally:
            os.close(into)
            os.close(out)
        check(rig.program.poll() is None, "keltrix runs on")
    finally:
        rig.stop()
    return finish(rig)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
