"""The debug panel aids of a PC run, end to end: the real keltrix with the
DSP and panel stand-ins and its "USB MIDI" pipes, driven over RPC as a
client would. "MIDI -> Panel" turns a controller on the input pipe into a
switch event that the panel service republishes, "Panel -> MIDI" mirrors a
switch pressed at the stand-in onto the output pipe, and "Panel Command"
puts an LED record at the stand-in. The server is bound to loopback, so the
aids may inject.
Usage: KeltrixPanelAidsRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[4])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))
sys.path.insert(0, os.path.join(HERE, "../../../../platform/PanelDeviceStandIn"))

from api_client import ApiClient  # noqa: E402
from run_support import (check, eventually, free_port_pair, keltrix_environment, make_platform_root,  # noqa: E402
                         outcome, wait_for)
from panel_stand_in import PanelStandIn  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402
from Parameter import Value_pb2 as ValueMessages  # noqa: E402

DEBUG = "|System Preferences|Debug Settings|"
# As FifoRawMidiBackend names them under the platform root.
MIDI_IN = "dev/usb-midi-in"
MIDI_OUT = "dev/usb-midi-out"


class Objects_:
    def __init__(self, client):
        self.client = client

    def call(self, method, request, response):
        return self.client.call("ObjectService", method, request, response)

    def set(self, path, value):
        answer = self.call("SetValue", Objects.SetValueRequest(
            object_path=ObjectPath.ObjectPath(path=path), value=ValueMessages.Value(int_value=value),
            change_type=Objects.OBJECT_CHANGED_INTERNALLY), Objects.SetValueResponse)
        return check(answer.result == Result.RESULT_OK, "%s set to %d: %s" % (path, value, answer))

    def get(self, path):
        return self.call("GetValue", Objects.GetValueRequest(object_path=ObjectPath.ObjectPath(path=path)),
                         Objects.GetValueResponse)

    def new_child(self, path):
        """The full path of one child created at the end of a group."""
        created = self.call("CreateChildObject", Objects.CreateChildRequest(
            object_path=ObjectPath.ObjectPath(path=path), change_type=Objects.OBJECT_CHANGED_INTERNALLY,
            start_index=-1, num_objects=1), Objects.CreateChildResponse)
        if not check(created.result == Result.RESULT_OK and len(created.child_object_id) == 1,
                     "an assignment is created: %s" % created):
            return None
        full = self.call("GetFullPath", Objects.GetFullPathRequest(
            object_path=ObjectPath.ObjectPath(id=created.child_object_id[0])), Objects.GetFullPathResponse)
        return full.full_path


class MidiPipes:
    """The user's side of the "USB MIDI" pipes."""

    def __init__(self, root):
        self.write_end = os.open(os.path.join(root, MIDI_IN), os.O_WRONLY | os.O_NONBLOCK)
        self.read_end = os.open(os.path.join(root, MIDI_OUT), os.O_RDONLY | os.O_NONBLOCK)
        self.received = b""

    def send(self, data):
        return os.write(self.write_end, data) == len(data)

    def receive(self):
        while True:
            try:
                piece = os.read(self.read_end, 4096)
            except BlockingIOError:
                break
            if not piece:
                break
            self.received += piece
        return self.received

    def close(self):
        os.close(self.write_end)
        os.close(self.read_end)


def switch_event_seen(client, switch_id, kind):
    def matches(message):
        if message.WhichOneof("server_message_type") != "panel_event":
            return False
        event = message.panel_event.event
        return (event.WhichOneof("panel_event_type") == "switch_event" and
                event.switch_event.switch_id == switch_id and event.switch_event.type == kind)
    return client.notifications_until(matches, timeout_ms=10000)[1] is not None


def aids_checks(client, panel, pipes):
    objects = Objects_(client)

    # "MIDI -> Panel": the pipe's input (the only one of a PC run), one
    # CC-to-switch assignment of controller 20 onto switch 9.
    objects.set(DEBUG + "MIDI -> Panel|MIDI Input Device", 0)
    assignment = objects.new_child(DEBUG + "MIDI -> Panel|Assignments")
    if assignment is None:
        return
    check(objects.get(assignment + "|Type").value.int_value == 0, "a new assignment is CC to Switch")
    objects.set(assignment + "|Object|CC Number", 0x14)
    objects.set(assignment + "|Object|Panel Item ID", 9)
    client.drain_notifications()
    check(pipes.send(bytes([0xB0, 0x14, 0x7F])), "B0 14 7F written to the input pipe")
    check(switch_event_seen(client, 9, 1), "switch 9 on is republished by the panel service")
    check(pipes.send(bytes([0xB0, 0x14, 0x00])), "B0 14 00 written to the input pipe")
    check(switch_event_seen(client, 9, 0), "switch 9 off is republished by the panel service")

    # "Panel -> MIDI": the pipe's output, switch 4 pressed and released at the stand-in.
    objects.set(DEBUG + "Panel -> MIDI|Output", 0)
    pipes.receive()
    start = len(pipes.received)
    check(panel.do("switch on 4") == "ok" and panel.do("switch off 4") == "ok", "switch 4 pressed and released")
    wanted = bytes([0xB2, 0x14, 0x01, 0xB2, 0x14, 0x00])
    # The MIDI clock's timing clocks (F8) may come between any two messages.
    check(eventually(lambda: wanted in pipes.receive()[start:].replace(b"\xf8", b"")),
          "B2 14 01, B2 14 00 on the output pipe: %s" % pipes.received[start:].hex())

    # "Panel Command": an LED record ("Type" 0 is the LED state) at the stand-in.
    objects.set(DEBUG + "Panel Command|Type", 0)
    objects.set(DEBUG + "Panel Command|id", 77)
    objects.set(DEBUG + "Panel Command|state", 1)
    objects.set(DEBUG + "Panel Command|brightness", 100)
    objects.set(DEBUG + "Panel Command|Send", 1)
    check(eventually(lambda: panel.panel()["leds"].get("77", {}).get("state") == "on"),
          "LED 77 is lit at the stand-in: %s" % panel.panel()["leds"].get("77"))
    check(objects.get(DEBUG + "Panel Command|Send").value.int_value == 0, "\"Send\" reads 0 again")


def main(keltrix, dsp, stand_in):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-aids-")
    root = os.path.join(folder, "platform-root")
    make_platform_root(root)
    port = free_port_pair()
    environment = keltrix_environment(root, QUORVANE_SERVER_LOCAL_ONLY="1", QUORVANE_SAMPLE_UPLOAD="0")
    panel = PanelStandIn(os.path.abspath(stand_in), root)
    out_path = os.path.join(folder, "stdout")
    program = None
    client = None
    pipes = None
    try:
        with open(out_path, "w") as out:
            program = subprocess.Popen([os.path.abspath(keltrix), os.path.abspath(dsp), "omni", str(port)],
                                       cwd=folder, env=environment, stdout=out, stderr=subprocess.STDOUT)
        if (check(panel.wait_for_driver(timeout=60)["connections"] == 1, "keltrix opened the panel device") and
                check(wait_for(out_path, "Initialized CPU Info."), "keltrix started")):
            client = ApiClient(port)
            pipes = MidiPipes(root)
            if check(client.wait_for_subscription(), "the subscriber hears the server"):
                aids_checks(client, panel, pipes)
        check(program.poll() is None, "keltrix runs on")
        program.send_signal(signal.SIGINT)
        check(program.wait(60) == 0, "keltrix shuts down on SIGINT")
    finally:
        if client is not None:
            client.close()
        if pipes is not None:
            pipes.close()
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        panel.stop()
    return outcome(folder, out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
