"""The product's MIDI router in the real keltrix with the DSP, panel and FIFO
MIDI stand-ins: with "Enable MIDI Router" on, a program change on the global
channel at the FIFO port chooses scene C2, whose stored performance becomes
"|Current Performance|Select"; the keybed plays its organ with local control
on, and with it off starts no voice and is echoed at the FIFO port's output.
Usage: KeltrixRouterRealTime.py KELTRIX DSP_PROGRAM STAND_IN PYTHON_DIR PROTOC SCHEMA_ROOTS..."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import KeltrixPlayRealTime as play  # noqa: E402
from KeltrixPlayRealTime import Objects, ObjectPath, Result, check, eventually, failures, outcome  # noqa: E402

UUID_A = bytes(range(0x60, 0x70))
UUID_B = bytes(range(0x70, 0x80))


def set_path(run, path, **value):
    digest = run.digest(path=path)
    if not check(digest.result == Result.RESULT_OK, "%s exists" % path):
        return None
    return run.set_value(digest.object_id, **value)


def organ_performance(run):
    """A pooled performance whose first track plays the tonewheel organ."""
    performance = run.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9106),
                           Objects.GetPerformanceFromPoolResponse).object_id
    track = run.create_child(run.child(performance, "Tracks"))
    run.set_value(run.child(track, "Type"), int_value=1)
    program = run.child(run.child(track, "Object"), "Program")
    patch = run.create_child(run.child(program, "Patches"))
    run.set_value(run.child(patch, "Type"), int_value=play.TONEWHEEL_INDEX)
    return performance


def write(run, performance, uuid):
    written = run.call("WriteToDatabase", Objects.WriteToDatabaseRequest(
        object_path=ObjectPath.ObjectPath(id=performance), new_uuid=uuid), Objects.WriteToDatabaseResponse)
    check(written.result == Result.RESULT_OK and written.database_row_id > 0, "stored: %s" % written)
    return written.database_row_id


def selected(run):
    value = run.value("|Current Performance|Select")
    return value.int_64_value if value is not None else None


def routed(run, root, port, panel):
    check(run.connect(), "keltrix starts and serves")
    performance = organ_performance(run)
    row_a = write(run, performance, UUID_A)
    row_b = write(run, performance, UUID_B)
    check(row_a != row_b, "two stored performances: %d, %d" % (row_a, row_b))
    set_path(run, "|Current Performance|Select", int_64_value=row_a)
    check(eventually(lambda: selected(run) == row_a and
                     run.exists("|Current Performance|Object|Tracks|0|Object|Program|Patches|0"), 60),
          "the first performance is current")
    set_path(run, "|System Preferences|Debug Settings|Enable External MIDI Input", int_value=1)
    check(set_path(run, "|M27350|Enable MIDI Router", int_value=1) == Result.RESULT_OK, "the router is on")
    # Scene C2 (bank 2, scene 1) holds the second performance.
    check(set_path(run, "|M27350|Scene Control|Scenes|Items|9", int_64_value=row_b) == Result.RESULT_OK,
          "scene C2 holds the second performance")

    # Program change 9 on the global channel (index 0).
    check(port.send([0xC0, 9]), "the program change is sent")
    check(eventually(lambda: selected(run) == row_b, 60), "program change 9 selects scene C2: %s" % selected(run))
    check(run.value("|M27350|Scene Control|Scene Bank").int_value == 2, "scene bank 2")
    check(run.value("|M27350|Scene Control|Scene").int_value == 1, "scene 1")
    check(eventually(lambda: run.exists("|Current Performance|Object|Tracks|0|Object|Program|Patches|0"), 60),
          "scene C2's performance is current")
    # Program changes above 15 are taken and change nothing.
    port.send([0xC0, 20])
    time.sleep(0.5)
    check(selected(run) == row_b, "program change 20 changes nothing")

    scan = os.path.join(root, "sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status")
    if not os.path.isfile(scan) or open(scan).read().strip() != "e":
        panel.set_keybed_scanning(True)
    # Local on: the router sends the keybed's note to the organ's track.
    play.plays_and_releases(root, lambda: panel.act("key on 60 20"), lambda: panel.act("key off 60 20"),
                            "keybed, local on")
    port.receive()
    port.received = b""

    def echoed():
        return bytes(b for b in port.receive() if b != 0xFE)  # without active sensing

    # Local off: no voice, only the echo on the global channel.
    check(set_path(run, "|System Preferences|Local Control", int_value=0) == Result.RESULT_OK, "local control off")
    panel.act("key on 62 20")
    check(eventually(lambda: len(echoed()) >= 3, 30) and echoed()[0] == 0x90 and echoed()[2] > 0,
          "the echo of the key leaves at the FIFO port on the global channel: %s" % echoed().hex())
    note = echoed()[1] if len(echoed()) >= 2 else -1
    deadline = time.monotonic() + 1.0
    voiced = False
    while time.monotonic() < deadline:
        voiced = voiced or play.voice_count(play.newest_block(root)) != 0
        time.sleep(0.02)
    check(not voiced, "local off: the key starts no voice")
    panel.act("key off 62 20")
    check(eventually(lambda: echoed()[3:5] == bytes([0x80, note]), 30),
          "the key's release releases its echo: %s" % echoed().hex())
    check(run.quit() == 0, "keltrix ends with 0 after Quit")


def main(keltrix, dsp, stand_in):
    folder, root, _ = play.run_folder("quorvane-keltrix-router-")
    panel = play.PanelStandIn(os.path.abspath(stand_in), root)
    run = None
    port = None
    try:
        run = play.Run(keltrix, dsp, folder, "router")
        port = eventually(lambda: play.open_port(root), 90)
        if check(port, "the FIFO port is there"):
            routed(run, root, port, panel)
    finally:
        if port is not None:
            port.close()
        if run is not None:
            run.stop()
        panel.stop()
        if failures and run is not None:
            print(run.output())
    return outcome(folder)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
