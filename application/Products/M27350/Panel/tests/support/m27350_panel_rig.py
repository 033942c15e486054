"""keltrix on a PC with its panel: the panel stand-in (switches, analog
values, keys; analog requests answered with analog events), the LED table the
commands imply with the text of the four 7-segment displays, and a client of
the object server that gets and sets values by path and hears its
notifications on the API port + 1.

    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    rig.start()
    rig.get("|M27350|Panel Mode"); rig.set("|M27350|Panel Mode", 0)
    rig.panel.act("switch on 7")
    table = rig.leds(); rig.seven_segment_text(table)
    rig.stop()
    return finish(rig)                   # the script's exit code
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.join(HERE, "../../../../../..")
sys.path.insert(0, os.path.join(SOURCE_ROOT, "platform/PanelDeviceStandIn"))
sys.path.insert(0, os.path.join(SOURCE_ROOT, "core/API/tests/support"))

from panel_stand_in import PRODUCT_DISPLAYS as DISPLAYS, PRODUCT_GLYPHS as GLYPHS  # noqa: E402,F401
from panel_stand_in import PanelStandIn, product_digit_text, product_displays  # noqa: E402
from run_support import (check, eventually, free_port_pair, keltrix_environment, make_platform_root,  # noqa: E402
                         outcome, wait_for)



def do(rig, line):
    """Checks that keltrix took the stand-in's action."""
    check(rig.panel.do(line) == "ok", "keltrix took " + line)


def tap(rig, switch):
    """A press and release of the switch, each taken."""
    for line in ("switch on %d" % switch, "switch off %d" % switch):
        do(rig, line)


def asked_for_knob_4(records):
    """Whether the records hold a mode's build: its all-off and, after it,
    the request for knob 4, the last it asks for. The set before may ask for
    knob 4 again while the next one waits to be built."""
    offs = [i for i, r in enumerate(records) if r["code"] == 8]
    return offs != [] and any(r["code"] == 6 and r["p"][3] == 4 for r in records[offs[0]:])


def finish(*rigs, shut_down=True):
    """The script's exit code once its rigs are stopped: 1 with their output
    after a failed check, else 0 with their folders removed. With
    `shut_down`, each keltrix has to have ended with 0 on SIGINT."""
    if shut_down:
        for rig in rigs:
            check(rig.program is not None and rig.program.returncode == 0, "keltrix shuts down on SIGINT")
    return outcome([rig.folder for rig in rigs], *[rig.out_path for rig in rigs])


def digit_text(lit):
    """The glyph that a digit's lit segments (a set of "a".."g") show; " "
    when dark, "?" for a pattern of no glyph."""
    return product_digit_text(lit)


class PanelRig:
    def __init__(self, keltrix, dsp, stand_in, python_dir, environment=None):
        self.keltrix = os.path.abspath(keltrix)
        self.dsp = os.path.abspath(dsp)
        self.stand_in = os.path.abspath(stand_in)
        self.python_dir = python_dir
        self.extra = environment or {}
        self.folder = tempfile.mkdtemp(prefix="quorvane-m27350-panel-")
        self.root = os.path.join(self.folder, "platform-root")
        self.out_path = os.path.join(self.folder, "stdout")
        self.program = None
        self.panel = None
        self.client = None
        self.port = None
        self.records = []

    def start(self, timeout=60):
        make_platform_root(self.root)
        self.panel = PanelStandIn(self.stand_in, self.root)
        self.port = free_port_pair()
        settings = dict(QUORVANE_SERVER_LOCAL_ONLY="1", QUORVANE_SAMPLE_UPLOAD="0")
        settings.update(self.extra)
        environment = keltrix_environment(self.root, **settings)
        with open(self.out_path, "w") as out:
            self.program = subprocess.Popen([self.keltrix, self.dsp, "omni", str(self.port)], cwd=self.folder,
                                            env=environment, stdout=out, stderr=subprocess.STDOUT)
        self.panel.wait_for_driver(timeout=timeout)
        if not self.wait_for_output("Initialized CPU Info.", timeout):
            raise RuntimeError("keltrix did not start")
        if "QUORVANE_ENABLE_SERVER" not in self.extra:
            sys.path.insert(0, self.python_dir)
            from api_client import ApiClient
            self.client = ApiClient(self.port)
            self.client.wait_for_subscription()

    def wait_for_output(self, text, timeout=60):
        return wait_for(self.out_path, text, timeout)

    def output(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    # --- the object server -------------------------------------------------

    def _objects(self):
        from API.Message import ObjectMessages_pb2 as Objects
        from API.Message import ObjectPath_pb2 as ObjectPath
        from Parameter import Value_pb2 as Values
        return Objects, ObjectPath, Values

    def get(self, path):
        """The integer value at the path, or None when it is no integer."""
        Objects, ObjectPath, _ = self._objects()
        answer = self.client.call("ObjectService", "GetValue",
                                  Objects.GetValueRequest(object_path=ObjectPath.ObjectPath(path=path)),
                                  Objects.GetValueResponse)
        return answer.value.int_value if answer.value.WhichOneof("value_type") == "int_value" else None

    def wait_for_value(self, path, value, timeout=30):
        """Whether the integer at the path becomes the value in time."""
        return bool(eventually(lambda: self.get(path) == value, timeout))

    def set(self, path, value, user=False):
        """An internal write, or a user's (undoable) one."""
        Objects, ObjectPath, Values = self._objects()
        change = Objects.OBJECT_CHANGED_BY_USER_ACTION if user else Objects.OBJECT_CHANGED_INTERNALLY
        return self.client.call("ObjectService", "SetValue",
                                Objects.SetValueRequest(object_path=ObjectPath.ObjectPath(path=path),
                                                        value=Values.Value(int_value=value), change_type=change),
                                Objects.SetValueResponse)

    # --- the panel ---------------------------------------------------------

    def wait_for_playing(self, timeout=120):
        """Whether the start-up's modes (the preload progress, an import)
        end in the playing mode with its set built, in time. Until then a
        scene chosen, a mode set or a switch pressed may meet a start-up mode,
        whose end sets the playing mode over it. The playing set's build
        ends asking for knob 4 and lights the bank and scene in use, which
        the start-up modes leave dark."""
        if not eventually(lambda: self.get("|M27350|Panel Mode") == 0, timeout):
            return False
        def built():
            state = self.panel.read()
            self.records += state["records"]
            offs = [i for i, r in enumerate(self.records) if r["code"] == 8]
            lit = {int(led) for led, value in state["panel"]["leds"].items()
                   if value.get("state", "off") != "off"}
            return (offs != [] and asked_for_knob_4(self.records[offs[-1]:]) and
                    any(10 + n in lit for n in range(4)) and any(6 + n in lit for n in range(4)))
        return bool(eventually(built, 30))

    def read_until(self, predicate, timeout=30):
        """Reads the commands until the new ones satisfy the predicate; keeps
        every record; returns the new records and the panel."""
        state = self.panel.read_until(predicate, timeout=timeout)
        self.records += state["records"]
        self.last_panel = state["panel"]
        return state["records"], state["panel"]

    def leds(self):
        """LED number -> (state, brightness) as the commands so far left the panel."""
        state = self.panel.read()
        self.records += state["records"]
        return {int(led): (value["state"], value.get("brightness", 0))
                for led, value in state["panel"]["leds"].items()}

    @staticmethod
    def seven_segment_text(table):
        """The four displays' text, each digit followed by "." when its dot is lit."""
        return product_displays(table)

    def stop(self):
        if self.client is not None:
            self.client.close()
        if self.program is not None and self.program.poll() is None:
            self.program.send_signal(signal.SIGINT)
            try:
                self.program.wait(60)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        if self.panel is not None:
            self.panel.stop()

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)
