"""The scene-file modes in keltrix, driven through the panel stand-in and a
USB medium stand-in (a stick folder listed as mounted in the platform root's
mount table, its device's read-only flag 0): a stored scene saved from mode
18 as file 01, then in a second instrument with its own data root loaded
from mode 19, and the scene is in that instrument's sound database.
Usage: M27350SCEFileModeRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR PROTOC SCHEMA_ROOT"""

import os
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, finish, tap  # noqa: E402
from run_support import eventually  # noqa: E402

MODE = "|M27350|Panel Mode"
BASE = "|M27350|Scene Control|Save/Load .SCE File"
SCENE_A2 = "|M27350|Scene Control|Scenes|Items|1"


def medium(rig):
    """The stick folder, listed as mounted and writable."""
    stick = os.path.join(rig.folder, "FileSystem", "External", "STICK")
    os.makedirs(stick)
    os.makedirs(os.path.join(rig.root, "proc", "self"))
    with open(os.path.join(rig.root, "proc", "self", "mountinfo"), "w") as table:
        table.write("36 25 8:1 / %s rw,relatime shared:1 - vfat /dev/sda1 rw\n" % stick)
    device = os.stat(stick).st_dev
    flag = os.path.join(rig.root, "sys", "dev", "block", "%d:%d" % (os.major(device), os.minor(device)))
    os.makedirs(flag)
    with open(os.path.join(flag, "ro"), "w") as f:
        f.write("0\n")
    return stick


def shows(rig, word, number, timeout=30):
    """Whether the displays come to spell the word ("SAVE") over the piano
    and key/layer displays and the number on the organ display."""
    def now():
        text = rig.seven_segment_text(rig.leds())
        return (text["electric piano"] + text["acoustic piano"] + text["key/layer"], text["organ"])
    seen = eventually(lambda: now() == (word, number), timeout)
    if not seen:
        print("displays: %r, wanted %r" % (now(), (word, number)), flush=True)
    return seen


def tap_until(rig, switch, word, number, text):
    """Taps until the displays show the word and number. Right after a mode
    is entered the panel may still go by the last dialogue's flags and take a
    press for nothing until it hears the stick examined again (it shows no
    sign of it), so a press that does nothing is made again."""
    for _ in range(3):
        tap(rig, switch)
        if shows(rig, word, number, timeout=10):
            return
    check(False, text)


def row(rig, path):
    """The sound-database row an item of a sound list refers to; 0 for none."""
    Objects, ObjectPath, _ = rig._objects()
    answer = rig.client.call("ObjectService", "GetValue",
                             Objects.GetValueRequest(object_path=ObjectPath.ObjectPath(path=path)),
                             Objects.GetValueResponse)
    return answer.value.int_64_value


def enter(rig, mode):
    """Sets the mode and waits until its handler set is in place (switches
    pressed while a mode is being built are dropped) and the stick is
    examined."""
    rig.set(MODE, mode)
    # The stick examined anew: until the panel hears that, it may still go
    # by the last dialogue's flags and take a press for nothing.
    check(rig.wait_for_value(BASE + "|USB Parameter Updated", 1, 60), "the stick is examined")
    rig.read_until(asked_for_knob_4)


def led(rig, number):
    return rig.leds().get(number, ("off", 0))[0]


def start(rig):
    stick = medium(rig)
    rig.start()
    check(rig.wait_for_playing(), "the start-up ends in the playing mode")
    return stick


def save(rig, protoc, schema_root):
    stick = start(rig)
    # A2 is empty: choosing it stores the current performance there.
    rig.set("|M27350|Scene Control|Scene", 1)
    check(eventually(lambda: row(rig, SCENE_A2) > 0, 60), "the performance is stored as scene A2")

    enter(rig, 18)
    check(shows(rig, "SAVE", "00"), "mode 18 shows SAVE and 00 once the stick is examined")
    check(led(rig, 10) == "blink", "LED 10 blinks")
    tap_until(rig, 11, "SAVE", "01", "11 steps to 01")
    tap(rig, 31)
    check(rig.wait_for_value(BASE + "|Process Finished", 1, 60), "the save finishes")
    check(rig.get(BASE + "|Process Error") == 0, "without an error")
    check(rig.wait_for_value(MODE, 0, 30), "mode 0 returns after the save")
    # The panel's writes of the mode and of the flags reach the server apart.
    check(rig.wait_for_value(BASE + "|Process Finished", 0, 30), "leaving clears the result")

    path = os.path.join(stick, "JEX", "BELVONTAINE", "BELVONTAINE_01.SCE")
    check(os.path.isfile(path), "the scene file is on the stick")
    if os.path.isfile(path):
        data = open(path, "rb").read()
        check(data[:4] == b"Tavu", "the file starts with Tavu")
        length = int.from_bytes(data[4:8], "little")
        decoded = subprocess.run([protoc, "-I", schema_root, "--decode=TavuProtocolMessage.FileInfo",
                                  "Storage/FileInfo.proto"], input=data[8:8 + length], capture_output=True)
        check(decoded.returncode == 0, "protoc decodes its FileInfo: %s" % decoded.stderr)

    # The dialogue starts again from the name last saved: that file exists,
    # so the point is lit and saving to it asks first.
    enter(rig, 18)
    check(shows(rig, "SAVE", "01."), "the last name, an existing file: the point is lit")
    tap_until(rig, 31, "SurE", "01.", "the overwrite is asked for")
    tap(rig, 29)
    check(rig.wait_for_value(MODE, 0, 30), "29 cancels")
    return path


def load(rig, scene_file):
    stick = start(rig)
    folder = os.path.join(stick, "JEX", "BELVONTAINE")
    check(row(rig, SCENE_A2) == 0, "the second instrument's A2 is empty")
    enter(rig, 19)
    check(shows(rig, " Err", "  "), "no files: Err and blank digits")
    tap_until(rig, 32, "SurE", "00", "32 still asks")
    tap(rig, 29)
    check(rig.wait_for_value(MODE, 0, 30), "29 cancels")

    os.makedirs(folder)
    with open(scene_file, "rb") as source, open(os.path.join(folder, "BELVONTAINE_01.SCE"), "wb") as copy:
        copy.write(source.read())
    enter(rig, 19)
    check(shows(rig, "LoAd", "01"), "mode 19 shows LoAd and the file's number")
    tap_until(rig, 32, "SurE", "01", "32 asks")
    tap(rig, 32)
    check(rig.wait_for_value(BASE + "|Process Finished", 1, 60), "the load finishes")
    check(rig.get(BASE + "|Process Error") == 0, "without an error")
    check(rig.wait_for_value(MODE, 0, 30), "mode 0 returns after the load")
    check(eventually(lambda: row(rig, SCENE_A2) > 0, 30), "scene A2 is back")
    database = os.path.join(rig.folder, "FileSystem", "Internal", "Database", "quorvane.db")
    rows = sqlite3.connect(database).execute(
        "SELECT COUNT(*) FROM SoundDatabase WHERE rowid = ?", (row(rig, SCENE_A2),)).fetchone()[0]
    check(rows == 1, "the loaded scene is a row of the sound database")


def main(keltrix, dsp, stand_in, python_dir, protoc, schema_root):
    first = PanelRig(keltrix, dsp, stand_in, python_dir)
    rigs = [first]
    try:
        scene_file = save(first, protoc, schema_root)
        first.stop()
        if os.path.isfile(scene_file):
            second = PanelRig(keltrix, dsp, stand_in, python_dir)
            rigs.append(second)
            load(second, scene_file)
    finally:
        for rig in rigs:
            rig.stop()
    return finish(*rigs, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
