"""The write-scene mode in keltrix, driven through the panel stand-in: with
bank C, scene 4 in use the mode shows and writes that position, switch 34
then 30 writes the sound into bank C, scene 2, and the scene's record is
written to the sound database; 29 after a choice writes nothing.
Usage: M27350WriteSceneRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, finish, tap  # noqa: E402

MODE = "|M27350|Panel Mode"
SCENES = "|M27350|Scene Control|"
WRITTEN_NAME = "JEX Belvontaine Scene C2"
BLINK_2_HZ = 2


def led_states(rig):
    state = rig.panel.read()
    rig.records += state["records"]
    return {int(led): value for led, value in state["panel"]["leds"].items()}


def shows(rig, lit_bank, blinking):
    """Whether the bank LED of lit_bank alone is lit and the scene LEDs in
    blinking alone blink at 2 Hz, within a few seconds."""
    deadline = time.monotonic() + 10
    while True:
        leds = led_states(rig)
        banks = [leds.get(10 + n, {}).get("state", "off") for n in range(4)]
        scenes = [leds.get(6 + n, {}).get("state", "off") for n in range(4)]
        rates = [leds.get(6 + n, {}).get("rate") for n in blinking]
        if (banks == ["on" if n == lit_bank else "off" for n in range(4)] and
                scenes == ["blink" if n in blinking else "off" for n in range(4)] and
                rates == [BLINK_2_HZ] * len(blinking)):
            return True
        if time.monotonic() > deadline:
            print("bank LEDs %r, scene LEDs %r at rates %r" % (banks, scenes, rates))
            return False
        time.sleep(0.05)


def written_rows(folder):
    database = os.path.join(folder, "FileSystem", "Internal", "Database", "quorvane.db")
    if not os.path.exists(database):
        return []
    with sqlite3.connect(database, timeout=30) as connection:
        return connection.execute("SELECT Name, LastModifiedDateTime FROM SoundDatabase WHERE Name = ?",
                                  (WRITTEN_NAME,)).fetchall()


def enter_write_scene(rig):
    rig.set(MODE, 13)
    rig.read_until(asked_for_knob_4)
    check(rig.get(MODE) == 13, "in mode 13")


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    rows = []
    before = time.time()
    try:
        rig.start()
        check(rig.wait_for_playing(), "the start-up ends in the playing mode")
        rig.set(SCENES + "Scene Bank", 2)
        rig.set(SCENES + "Scene", 3)
        check(rig.wait_for_value(SCENES + "Scene Bank", 2) and rig.wait_for_value(SCENES + "Scene", 3),
              "bank C, scene 4 in use")
        check(written_rows(rig.folder) == [], "no record of the slot before the write")

        enter_write_scene(rig)
        check(rig.wait_for_value(SCENES + "Write Position|Bank", 2), "the write bank is the bank in use")
        check(rig.wait_for_value(SCENES + "Write Position|Number", 3), "the write number is the scene in use")
        check(shows(rig, 2, {0, 1, 2, 3}), "LED 12 lit, 10, 11, 13 off, 6 to 9 blinking")

        # Cancel after a choice: nothing written, the position restored.
        tap(rig, 34)
        check(rig.wait_for_value(SCENES + "Write Position|Number", 1), "34 chooses number 1")
        check(shows(rig, 2, {1}), "LED 7 alone blinks")
        tap(rig, 29)
        check(rig.wait_for_value(MODE, 0), "29 returns to mode 0")
        check(rig.wait_for_value(SCENES + "Write Position|Number", 3), "29 restores the write number")
        rig.read_until(asked_for_knob_4)

        enter_write_scene(rig)
        before = time.time()
        tap(rig, 34)
        check(rig.wait_for_value(SCENES + "Write Position|Number", 1), "34 chooses number 1 again")
        tap(rig, 30)
        check(rig.wait_for_value(MODE, 0), "30 writes and returns to mode 0")
        deadline = time.monotonic() + 30
        while not written_rows(rig.folder) and time.monotonic() < deadline:
            time.sleep(0.1)
        rows = written_rows(rig.folder)
        check(len(rows) == 1, "one record named %s: %r" % (WRITTEN_NAME, rows))
        check(all(int(stamp) >= int(before) for _, stamp in rows), "written now: %r after %d" % (rows, before))
        check(rig.wait_for_value(SCENES + "Trigger Writing", 0), "the scene section took the trigger")
        check(rig.get(SCENES + "Write Position|Bank") == 2 and rig.get(SCENES + "Write Position|Number") == 1,
              "the write position is bank C, number 2")
    finally:
        rig.stop()
    return finish(rig)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
