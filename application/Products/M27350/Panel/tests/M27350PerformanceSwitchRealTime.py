"""keltrix stays up while a client stores new performances and makes each
current, twenty times over, with the playing mode running, tempo taps on the
panel and scene tempo changes beside it: the old performance's objects die
while their notifications are still on their way out.
Usage: M27350PerformanceSwitchRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "JexBelvontaineApp", "gpp", "tests", "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, finish, tap  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402

SWITCHES = 20
TAP_TEMPO_SWITCH = 42
SCENE_TEMPO = "|M27350|Scene Control|Tempo"
TRACKS = [1, 1, 1, 1]


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    stop = threading.Event()
    load_errors = []
    try:
        rig.start()
        rig.read_until(asked_for_knob_4)
        check(rig.wait_for_value("|M27350|Panel Mode", 0, timeout=60), "the playing mode runs")
        requests = KeltrixRun.__new__(KeltrixRun)
        requests.client = rig.client
        # The load: a connection of its own changes the scene tempo and the
        # current performance's first track as fast as it is answered, so
        # that the old performance's changes are published as it goes.
        from api_client import ApiClient
        load = ApiClient(rig.port, subscribe=False)

        def scene_tempo_changes():
            from API.Message import ObjectMessages_pb2 as Objects
            from API.Message import ObjectPath_pb2 as ObjectPath
            from Parameter import Value_pb2 as Values
            tempo = 6000
            try:
                while not stop.is_set():
                    tempo = 6000 if tempo >= 18000 else tempo + 250
                    for path, value in ((SCENE_TEMPO, tempo),
                                        ("|Current Performance|Object|Tracks|0|Object|Enable", tempo % 2)):
                        load.call("ObjectService", "SetValue",
                                  Objects.SetValueRequest(object_path=ObjectPath.ObjectPath(path=path),
                                                          value=Values.Value(int_value=value),
                                                          change_type=Objects.OBJECT_CHANGED_INTERNALLY),
                                  Objects.SetValueResponse, timeout_ms=30000)
            except Exception as error:  # a dead keltrix ends the load
                if not stop.is_set():
                    load_errors.append(repr(error))

        for _ in range(4):
            tap(rig, TAP_TEMPO_SWITCH)
        rig.set(SCENE_TEMPO, 14000)

        worker = threading.Thread(target=scene_tempo_changes, daemon=True)
        worker.start()
        made = 0
        for switch in range(SWITCHES):
            try:
                tap(rig, TAP_TEMPO_SWITCH)
                row = requests.new_performance(TRACKS)
            except Exception as error:  # no reply: keltrix is gone
                row = 0
                print("switch %d: %r" % (switch, error), flush=True)
            if not check(rig.program.poll() is None, "keltrix runs after switch %d: exit %r" %
                         (switch, rig.program.poll())):
                break
            if not check(row != 0, "switch %d: a new performance is stored and current" % switch):
                break
            made += 1
        stop.set()
        worker.join(60)
        check(made == SWITCHES, "%d of %d switches" % (made, SWITCHES))
        check(load_errors == [], "the load ran to the end: %r" % load_errors)
        check(rig.program.poll() is None, "keltrix still runs: exit %r" % rig.program.poll())
        check(rig.get("|M27350|Panel Mode") == 0, "the playing mode still answers")
        load.close()
    finally:
        stop.set()
        rig.stop()
    return finish(rig)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
