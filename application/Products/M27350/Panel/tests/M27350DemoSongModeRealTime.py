"""The demo song mode in keltrix, driven through the panel stand-in, with a
stand-in "aplaymidi" under the platform root that logs its arguments and
plays (sleeps) until it is stopped: an RPC write of 20 enters the demo, a
section switch steps to another song, shift leaves; entered again, bank up
held with bank down pressed leaves.
Usage: M27350DemoSongModeRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, do, finish  # noqa: E402
from run_support import eventually  # noqa: E402

MODE = "|M27350|Panel Mode"
PLAYING = "|M27350|Demo Song|Playing"
NUMBER = "|M27350|Demo Song|Demo Song Number"


def prepare(rig):
    """Sixteen songs in the product's demo folder and the player stand-in."""
    songs = os.path.join(rig.folder, "FileSystem", "Internal", "M27350", "DemoSong")
    os.makedirs(songs)
    for n in range(1, 17):
        with open(os.path.join(songs, "%02d.mid" % n), "wb") as f:
            f.write(b"MThd")
    bin_folder = os.path.join(rig.root, "usr", "bin")
    os.makedirs(bin_folder)
    log = os.path.join(bin_folder, "aplaymidi.log")
    player = os.path.join(bin_folder, "aplaymidi")
    with open(player, "w") as f:
        f.write("#!/bin/sh\necho \"$*\" >> '%s'\nexec sleep 600\n" % log)
    os.chmod(player, os.stat(player).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return log


def last_song(log):
    """The file name the player was last started with, or None."""
    try:
        with open(log) as f:
            lines = f.read().split("\n")
    except OSError:
        return None
    lines = [line for line in lines if line]
    return os.path.basename(lines[-1].split(" -- ")[-1]) if lines else None


def leds_show(rig, blinking, glowing):
    def shown():
        table = rig.leds()
        return (all(table.get(led, ("off", 0))[0] == "blink" for led in blinking) and
                all(table.get(led, ("off", 0)) == ("on", 7) for led in glowing))
    return eventually(shown, 30)


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    log = prepare(rig)
    try:
        rig.start()
        # The preload progress mode comes first.
        check(rig.wait_for_playing(), "keltrix reaches the playing mode")

        rig.set(MODE, 20)
        check(rig.wait_for_value(PLAYING, 1), "an RPC write of 20 starts the demo")
        rig.read_until(asked_for_knob_4)
        check(eventually(lambda: last_song(log) == "01.mid", 30), "song 1 plays: %s" % last_song(log))
        check(leds_show(rig, [4, 6], [3, 2, 5, 7, 8, 9]), "LEDs 4 and 6 blink, the others glow")
        check(rig.leds().get(18, ("off", 0)) == ("on", 127), "LED 18 is lit")

        # The acoustic piano's first song.
        do(rig, "switch on 9")
        do(rig, "switch off 9")
        check(rig.wait_for_value(NUMBER, 9), "9 selects song 9")
        check(eventually(lambda: last_song(log) == "09.mid", 30), "song 9 plays: %s" % last_song(log))
        check(leds_show(rig, [2, 6], [4, 3, 5, 7, 8, 9]), "LEDs 2 and 6 blink")
        check(rig.get(PLAYING) == 1 and rig.get(MODE) == 20, "still in the demo")

        do(rig, "switch on 29")
        do(rig, "switch off 29")
        check(rig.wait_for_value(PLAYING, 0), "29 stops the demo")
        check(rig.wait_for_value(MODE, 0), "the player then writes mode 0")
        rig.read_until(asked_for_knob_4)

        # Again, and out through the bank pair.
        rig.set(MODE, 20)
        check(rig.wait_for_value(PLAYING, 1), "the demo plays again")
        check(rig.wait_for_value(NUMBER, 1), "from song 1")
        rig.read_until(asked_for_knob_4)
        do(rig, "switch on 32")
        do(rig, "switch on 31")
        # The pair is judged from the switch table, which runs ahead of the
        # queued events: both stay down until the press has been handled.
        check(rig.wait_for_value(PLAYING, 0), "32 held and 31 pressed stop the demo")
        do(rig, "switch off 31")
        do(rig, "switch off 32")
        check(rig.wait_for_value(MODE, 0), "and the mode ends")
    finally:
        rig.stop()
    return finish(rig)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
