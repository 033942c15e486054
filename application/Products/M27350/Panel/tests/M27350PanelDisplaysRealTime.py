"""What a user reads of the running keltrix with the panel stand-in's own
command line, as the README's PC session does: a section switch solos its
section and `leds` shows that section's LED alone lit; shift with the first
scene switch opens setting mode 1, `leds` shows its indicator blinking, the
sections' LEDs dark, and
`displays` the master tune on the organ display.
Usage: M27350PanelDisplaysRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "JexBelvontaineApp", "gpp", "tests", "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, do, finish  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from run_support import eventually  # noqa: E402

TOOL = os.path.join(HERE, "../../../../../platform/PanelDeviceStandIn/panel_stand_in.py")
TRACK_ENABLE = "|Current Performance|Object|Tracks|%d|Object|Enable"
MODE = "|M27350|Panel Mode"
TUNE = "|System Preferences|Master Tune"
# The section switches from 7 and the LED of each section.
SECTIONS = ((7, 4, "organ"), (8, 3, "electric piano"), (9, 2, "acoustic piano"), (10, 5, "key/layer"))


def tool(rig, *actions):
    """The stand-in command line's printout for the actions."""
    done = subprocess.run([sys.executable, TOOL, rig.root] + list(actions), capture_output=True, text=True,
                          timeout=30)
    check(done.returncode == 0, "panel_stand_in.py %s: %s" % (" ".join(actions), done.stderr))
    return done.stdout


def lit(rig):
    """The LEDs `leds` prints as not off, by number, to their state."""
    states = {}
    for item in tool(rig, "leds").split():
        if ":" in item:
            number, state = item.split(":", 1)
            states[int(number)] = state.split("/")[0]
    return states


def displays(rig):
    shown = {}
    for line in tool(rig, "displays").splitlines():
        name, _, text = line.partition("[")
        shown[name.strip()] = text.rstrip("]")
    return shown


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    try:
        rig.start()
        check(rig.wait_for_playing(), "the start-up ends in the playing mode")
        requests = KeltrixRun.__new__(KeltrixRun)
        requests.client = rig.client
        check(requests.new_performance([1, 1, 1, 1]) != 0, "a performance of four tracks is current")
        rig.set(MODE, 0)
        rig.read_until(asked_for_knob_4)
        valve = "|Main Output|Valve Drive|Enable"

        def valve_toggles():
            before = rig.get(valve)
            do(rig, "switch on 4")
            do(rig, "switch off 4")
            return eventually(lambda: rig.get(valve) != before, 2)
        check(eventually(valve_toggles, 60), "the playing mode takes switches")

        for switch, led, name in SECTIONS:
            check(tool(rig, "switch on %d" % switch, "switch off %d" % switch).split() == ["ok", "ok"],
                  "keltrix takes switch %d from the command line" % switch)
            track = SECTIONS.index((switch, led, name))
            check(eventually(lambda: [rig.get(TRACK_ENABLE % t) for t in range(4)] ==
                             [int(t == track) for t in range(4)]),
                  "switch %d solos the %s: %r" % (switch, name, [rig.get(TRACK_ENABLE % t) for t in range(4)]))
            others = [other for _, other, _ in SECTIONS if other != led]
            check(eventually(lambda: lit(rig).get(led) == "on" and not any(o in lit(rig) for o in others)),
                  "`leds` shows the %s's LED %d alone lit: %r" % (name, led, lit(rig)))
            states = {int(item.split(":")[0]): item.split(":")[1] for item in tool(rig, "leds 2-5").split()}
            check(states == {n: "on/127" if n == led else "off" for n in range(2, 6)},
                  "`leds 2-5` gives the four section LEDs' states: %r" % states)
            print("switch %d: %s" % (switch, tool(rig, "leds 2-5").strip()))

        rig.set(TUNE, -7)
        check(tool(rig, "switch on 29", "switch on 33", "switch off 33", "switch off 29").split() == ["ok"] * 4,
              "shift and scene switch 1 from the command line")
        check(rig.wait_for_value(MODE, 1), "setting mode 1 opens")
        # The sections' own LEDs go dark while the mode lasts.
        check(eventually(lambda: lit(rig).get(6) == "blink" and not any(led in lit(rig) for _, led, _ in SECTIONS)),
              "`leds` shows LED 6 blinking and the section LEDs off: %r" % lit(rig))
        check(eventually(lambda: displays(rig).get("organ") == "07."),
              "`displays` shows the master tune -7 as 07.: %r" % displays(rig))
        rig.set(TUNE, 3)
        check(eventually(lambda: displays(rig).get("organ") == "03"),
              "and 3 as 03 once it changes: %r" % displays(rig))
        print(tool(rig, "displays", "leds"))
        check(rig.program.poll() is None, "keltrix runs on")
    finally:
        rig.stop()
    return finish(rig, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
