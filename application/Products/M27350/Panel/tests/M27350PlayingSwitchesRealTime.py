"""keltrix's playing-mode switches seen from outside: a section press solos
its track, an octave release lights the octave LED, and the two octave
switches held take the next key as the transpose.
Usage: M27350PlayingSwitchesRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "JexBelvontaineApp", "gpp", "tests", "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, do, finish  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from run_support import eventually  # noqa: E402

TRACK_ENABLE = "|Current Performance|Object|Tracks|%d|Object|Enable"
# The keybed's scan index of a note, by the debug setting "Keyboard Type".
SCAN_INDEX = {0: lambda n: n, 2: lambda n: n - 33, 3: lambda n: n - 21}


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    try:
        rig.start()
        check(rig.wait_for_playing(), "the start-up ends in the playing mode")
        # A stored performance with the four instrument sections' tracks.
        requests = KeltrixRun.__new__(KeltrixRun)
        requests.client = rig.client
        check(requests.new_performance([1, 1, 1, 1]) != 0, "a performance of four tracks is current")
        rig.set("|M27350|Panel Mode", 0)
        rig.read_until(asked_for_knob_4)

        # The set serves switches once the valve drive switch toggles its path.
        valve = "|Main Output|Valve Drive|Enable"

        def valve_toggles():
            before = rig.get(valve)
            do(rig, "switch on 4")
            do(rig, "switch off 4")
            return eventually(lambda: rig.get(valve) != before, 2)
        check(eventually(valve_toggles, 60), "the playing mode takes switches")

        rig.set("|M27350|Keyboard|Split", 1)
        # The press acts on the split as the panel knows it: its LED shows
        # when the panel has heard of the change.
        check(eventually(lambda: rig.leds().get(27, ("off", 0))[0] != "off"), "the split LED shows the split")
        do(rig, "switch on 7")
        do(rig, "switch off 7")
        check(eventually(lambda: [rig.get(TRACK_ENABLE % t) for t in range(4)] == [1, 0, 0, 0]),
              "the organ solo: %r" % [rig.get(TRACK_ENABLE % t) for t in range(4)])
        check(eventually(lambda: rig.get("|M27350|Keyboard|Split") == 0), "the press turned the split off")

        rig.set("|M27350|Scene Control|Octave", 0)
        do(rig, "switch on 5")
        do(rig, "switch off 5")
        check(eventually(lambda: rig.get("|M27350|Scene Control|Octave") == 1), "the octave up by one")

        def led_15():
            return rig.panel.read()["panel"]["leds"].get("15", {})
        check(eventually(lambda: led_15().get("state") == "blink" and led_15().get("rate") == 0),
              "LED 15 blinks at 0.5 Hz: %r" % led_15())

        keyboard_type = rig.get("|System Preferences|Debug Settings|Keyboard Type") or 0
        rig.set("|M27350|Transpose|Value", 0)
        rig.set("|M27350|Transpose|On/Off", 0)
        rig.panel.set_keybed_scanning(True)
        do(rig, "switch on 5")
        do(rig, "switch on 6")
        check(eventually(lambda: rig.get("|M27350|Keyboard|Ignore Note On") == 1),
              "note-ons held back while both are down")
        if keyboard_type in SCAN_INDEX:
            do(rig, "key on %d 20" % SCAN_INDEX[keyboard_type](72))
            check(eventually(lambda: rig.get("|M27350|Transpose|Value") == 12), "key 72 gives the transpose 12")
            check(rig.get("|M27350|Transpose|On/Off") == 1, "the transpose is on")
            do(rig, "key off %d 20" % SCAN_INDEX[keyboard_type](72))
        else:
            check(False, "keyboard type %r has no scan index here" % keyboard_type)
        do(rig, "switch off 5")
        do(rig, "switch off 6")
        check(eventually(lambda: rig.get("|M27350|Keyboard|Ignore Note On") == 0), "note-ons pass again")
        check(rig.get("|M27350|Transpose|On/Off") == 1, "the releases after a key toggle nothing")
        check(rig.program.poll() is None, "keltrix runs on")
    finally:
        rig.stop()
    return finish(rig, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
