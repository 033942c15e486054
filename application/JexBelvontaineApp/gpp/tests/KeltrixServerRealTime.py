"""The real keltrix with the DSP stand-in, driven as a remote client would:
the object server's endpoints, identification, registration, pings,
checkpoints, the event and file-system services, the generated bases of
services not served yet, and Quit; then a run with the server disabled.
Usage: KeltrixServerRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR PROTOC SCHEMA_ROOT"""

import os
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from api_client import ApiClient, RpcError  # noqa: E402
from run_support import (check, failures, free_port_pair, keltrix_environment, make_platform_root,  # noqa: E402
                         outcome, wait_for)
from API.Message import ClientMessages_pb2 as Client  # noqa: E402
from API.Message import EventMessages_pb2 as Event  # noqa: E402
from API.Message import FileSystemMessages_pb2 as Files  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import PanelMessages_pb2 as Panel  # noqa: E402
from API.Message import UndoMessages_pb2 as Undo  # noqa: E402
from Parameter import Value_pb2 as ValueMessages  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402

PROTOC = sys.argv[4]
SCHEMA_ROOT = sys.argv[5]


def listening_ports(pid=None):
    """The TCP ports listened on; with a pid, only those of that process (other
    programs on a shared machine may listen on any port)."""
    output = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
    ports = set()
    for line in output.splitlines():
        fields = line.split()
        if len(fields) >= 4 and (pid is None or ("pid=%d," % pid) in line):
            ports.add(int(fields[3].rsplit(":", 1)[1]))
    return ports


class Run:
    def __init__(self, keltrix, dsp, folder, name, port, environment_extra):
        self.root = os.path.join(folder, "platform-root")
        make_platform_root(self.root)
        environment = keltrix_environment(self.root, **environment_extra)
        self.out_path = os.path.join(folder, name + ".stdout")
        with open(self.out_path, "w") as out:
            self.program = subprocess.Popen([os.path.abspath(keltrix), os.path.abspath(dsp), "omni", str(port)],
                                            cwd=folder, env=environment, stdout=out, stderr=subprocess.STDOUT)

    def started(self):
        return wait_for(self.out_path, "Initialized CPU Info.")

    def output(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()


def upload_service_answers():
    """One short session of the sample-upload service: VERS, then DONE."""
    try:
        with socket.create_connection(("127.0.0.1", 9876), timeout=30) as conn:
            replies = []
            for line in (b"VERS 102\r\n", b"DONE\r\n"):
                conn.sendall(line)
                reply = b""
                while not reply.endswith(b"\r\n"):
                    piece = conn.recv(1)
                    if not piece:
                        break
                    reply += piece
                replies.append(reply)
            return replies == [b"200 OK\r\n", b"220 Session complete\r\n"] and conn.recv(1) == b""
    except OSError:
        return False


def served_run(keltrix, dsp, folder):
    port = free_port_pair()
    run = Run(keltrix, dsp, folder, "served", port, {})
    client = None
    try:
        check(run.started(), "keltrix started")
        ports = listening_ports()
        check(port in ports and port + 1 in ports, "requests on %d, notifications on %d" % (port, port + 1))
        check(upload_service_answers(), "the sample-upload service answers on 9876")
        client = ApiClient(port)
        check(client.wait_for_subscription(), "the subscriber hears the server")

        identity = client.call("ClientService", "IdentifyServer", Client.ClientIdentifyServerRequest(),
                               Client.ClientIdentifyServerResponse)
        check((identity.result, identity.product_name, identity.version_major, identity.version_minor) ==
              (Result.RESULT_OK, "Quorvane Development", 1, 0), "identity: %s" % identity)
        ids = [client.call("ClientService", "Add", Client.ClientAddRequest(name="tool %d" % i),
                           Client.ClientAddResponse).client_id for i in range(3)]
        # The front panel's own connection, made when its application starts,
        # may hold the first number.
        check(ids[0] in (1, 2) and ids == [ids[0], ids[0] + 1, ids[0] + 2], "clients numbered in turn: %s" % ids)
        removed = client.call("ClientService", "Remove", Client.ClientRemoveRequest(client_id=-7),
                              Client.ClientRemoveResponse)
        check(removed.result == Result.RESULT_OK, "any client id is removed")

        # Pings: object 1, nothing else, one per wait.
        seen, ping = client.notifications_until(lambda m: m.WhichOneof("server_message_type") == "server_ping",
                                                timeout_ms=6000)
        check(ping is not None and ping.object_id == 1 and ping.ListFields()[0][0].name == "object_id" and
              len(ping.ListFields()) == 2, "a ping with object id 1 and nothing else: %s" % ping)

        # Checkpoints n, n + 1: each reaches the subscriber, in order.
        first = client.call("ClientService", "Checkpoint", Client.CheckpointRequest(), Client.CheckpointResponse)
        second = client.call("ClientService", "Checkpoint", Client.CheckpointRequest(), Client.CheckpointResponse)
        check(second.checkpoint_id == first.checkpoint_id + 1, "checkpoints n, n + 1")
        published = []
        seen, last = client.notifications_until(
            lambda m: m.WhichOneof("server_message_type") == "checkpoint" and
            m.checkpoint.checkpoint_id == second.checkpoint_id)
        published = [m.checkpoint.checkpoint_id for m in seen if m.WhichOneof("server_message_type") == "checkpoint"]
        check(published == [first.checkpoint_id, second.checkpoint_id], "both published in order: %s" % published)
        check(all(m.object_id == 1 for m in seen if m.WhichOneof("server_message_type") == "checkpoint"),
              "checkpoints go to every client")

        answer = client.call("EventService", "NoteOn", Event.NoteOnRequest(channel=0, note=130, velocity=300),
                             Event.NoteOnResponse)
        check(answer.result == Result.RESULT_OK, "a note is played")
        answer = client.call("EventService", "RawMidiMessage", Event.RawMidiMessageRequest(midi_message=b""),
                             Event.RawMidiMessageResponse)
        check(answer.result == Result.RESULT_WRONG_PARAMETER, "an empty MIDI message is refused")

        root = client.call("FileSystemService", "GetExternalRootPath", Files.GetExternalRootPathRequest(),
                           Files.GetExternalRootPathResponse)
        check(root.result == Result.RESULT_OK and root.root_path.rstrip("/").endswith("FileSystem/External"),
              "the external root: %s" % root.root_path)
        external = os.path.join(folder, "FileSystem", "External")
        os.makedirs(os.path.join(external, "X", "A"), exist_ok=True)
        open(os.path.join(external, "X", "A", "b"), "w").close()
        listing = client.call("FileSystemService", "GetFileList",
                              Files.GetFileListRequest(folder_path="X", recurse_directories=True),
                              Files.GetFileListResponse)
        check(listing.result == Result.RESULT_OK and len(listing.file_node) == 1 and
              listing.file_node[0].name.endswith("/X/A") and listing.file_node[0].is_folder and
              [c.name.rsplit("/", 1)[-1] for c in listing.file_node[0].child_node] == ["b"],
              "X holds A holding b: %s" % listing)
        for bad in ("X/A/b", "../Internal", "/etc", "missing"):
            listing = client.call("FileSystemService", "GetFileList", Files.GetFileListRequest(folder_path=bad),
                                  Files.GetFileListResponse)
            check(listing.result == Result.RESULT_FILE_IO_ERROR and len(listing.file_node) == 0,
                  "%s is refused" % bad)
        synced = client.call("FileSystemService", "Synchronize", Files.SynchronizeRequest(),
                             Files.SynchronizeResponse)
        check(synced.result == Result.RESULT_OK, "the file systems are flushed")

        object_service_checks(client, folder)
        panel_checks(client)
        for service in ("SoundLibraryService", "ParameterDescriptorService"):
            header, _ = client.call_raw(service, "NoSuchMethod", b"")
            check(header.application_error == -3, "%s is registered" % service)

        client.drain_notifications()
        quit_answer = client.call("ClientService", "Quit", Client.ServerQuitRequest(), Client.ServerQuitResponse)
        check(quit_answer.result == Result.RESULT_OK, "Quit answers OK")
        check(run.program.wait(60) == 0, "keltrix ends with 0 after Quit")
        check("Shutting down..." in run.output(), "keltrix says it shuts down")
        quitting = 0
        while True:
            message = client.next_notification(500)
            if message is None:
                break
            if message.WhichOneof("server_message_type") == "server_quitting":
                quitting += 1
                check(message.object_id == 1, "quitting goes to every client")
        check(quitting == 1, "one server_quitting, got %d" % quitting)
    finally:
        if client is not None:
            client.close()
        run.stop()
    return run


def path(text):
    return ObjectPath.ObjectPath(path=text)


def object_service_checks(client, folder):
    def call(method, request, response):
        return client.call("ObjectService", method, request, response)

    root = call("GetDigest", Objects.GetDigestRequest(object_path=path("")), Objects.GetDigestResponse)
    check(root.result == Result.RESULT_OK and len(root.parent_id) == 0 and root.object_id > 1 and
          len(root.child_id) > 0, "the root's digest: %s" % root)
    prefs_id = call("GetID", Objects.GetIDRequest(object_path="|System Preferences"), Objects.GetIDResponse)
    check(prefs_id.result == Result.RESULT_OK and prefs_id.object_id in root.child_id,
          "System Preferences is a child of the root: %s" % prefs_id)
    transpose = call("GetDigest", Objects.GetDigestRequest(object_path=path("|System Preferences|Transpose")),
                     Objects.GetDigestResponse)
    check(transpose.result == Result.RESULT_OK and list(transpose.parent_id) == [prefs_id.object_id,
                                                                                 root.object_id] and
          transpose.full_path == "|System Preferences|Transpose" and transpose.HasField("value") and
          transpose.value_descriptor_id > 1, "a parameter's digest ends with the root: %s" % transpose)

    batch = call("GetMultipleDigests", Objects.GetMultipleDigestsRequest(object_path=[
        path("|System Preferences"), path("|System Preferences|No Such"), path("|System Preferences|Transpose")]),
        Objects.GetMultipleDigestsResponse)
    check(batch.result == Result.RESULT_OK and len(batch.digest) == 3 and
          batch.digest[1].ListFields()[0][0].name == "result" and len(batch.digest[1].ListFields()) == 1 and
          batch.digest[1].result == Result.RESULT_NO_OBJECT and batch.digest[2].name == "Transpose",
          "three digests, the middle one only NO_OBJECT: %s" % batch)

    try:
        call("HasValue", Objects.HasValueRequest(), Objects.HasValueResponse)
        check(False, "HasValue is not served")
    except RpcError as error:
        check(error.header.application_error == -5 and error.header.error == "Method HasValue() not implemented.",
              "HasValue: %s" % error)

    client.drain_notifications()
    answer = call("SetValue", Objects.SetValueRequest(object_path=path("|System Preferences|Transpose"),
                                                      value=ValueMessages.Value(int_value=99),
                                                      change_type=Objects.OBJECT_CHANGED_INTERNALLY),
                  Objects.SetValueResponse)
    value = call("GetValue", Objects.GetValueRequest(object_path=path("|System Preferences|Transpose")),
                 Objects.GetValueResponse)
    check(answer.result == Result.RESULT_OK and value.value.int_value == 12, "99 is clipped to 12: %s" % value)
    seen, changed = client.notifications_until(lambda m: m.WhichOneof("server_message_type") ==
                                               "object_value_changed" and m.object_id == transpose.object_id)
    check(changed is not None and changed.object_value_changed.value.int_value == 12,
          "the change is published to the clients")
    call("SetValue", Objects.SetValueRequest(object_path=path("|System Preferences|Transpose"),
                                             value=ValueMessages.Value(int_value=0), change_type=7),
         Objects.SetValueResponse)

    # The product's dynamics control moves the key-velocity table.
    def set_amount(amount):
        return call("SetValue", Objects.SetValueRequest(object_path=path("|M27350|Dynamics|Amount"),
                                                        value=ValueMessages.Value(int_value=amount),
                                                        change_type=Objects.OBJECT_CHANGED_INTERNALLY),
                    Objects.SetValueResponse)
    answer = set_amount(100)
    table = call("GetValue", Objects.GetValueRequest(object_path=path("|System Preferences|Dynamics")),
                 Objects.GetValueResponse)
    check(answer.result == Result.RESULT_OK and table.value.int_value == 6,
          "Dynamics Amount 100 gives the table index 6: %s %s" % (answer, table))
    set_amount(0)

    # A user change, undone through the manager the digest names.
    undo_id = transpose.undo_manager_id
    check(undo_id > 1, "the parameter names its undo manager: %d" % undo_id)
    call("SetValue", Objects.SetValueRequest(object_path=path("|System Preferences|Transpose"),
                                             value=ValueMessages.Value(int_value=5),
                                             change_type=Objects.OBJECT_CHANGED_BY_USER_ACTION),
         Objects.SetValueResponse)
    client.drain_notifications()
    undone = client.call("UndoService", "Undo", Undo.UndoRequest(undo_manager_id=undo_id), Undo.UndoResponse)
    value = call("GetValue", Objects.GetValueRequest(object_path=path("|System Preferences|Transpose")),
                 Objects.GetValueResponse)
    check(undone.result == Result.RESULT_OK and value.value.int_value == 0, "Undo restores 0: %s" % value)
    checkpoint = client.call("ClientService", "Checkpoint", Client.CheckpointRequest(), Client.CheckpointResponse)
    seen, _ = client.notifications_until(lambda m: m.WhichOneof("server_message_type") == "checkpoint" and
                                         m.checkpoint.checkpoint_id == checkpoint.checkpoint_id)
    statuses = [m for m in seen if m.WhichOneof("server_message_type") == "undo_status_changed"]
    check(len(statuses) > 0 and statuses[-1].object_id == undo_id and statuses[-1].undo_status_changed.status.can_redo,
          "the manager's new status is published: %s" % statuses)
    empty = client.call("UndoService", "Undo", Undo.UndoRequest(undo_manager_id=undo_id), Undo.UndoResponse)
    check(empty.result == Result.RESULT_GENERIC_FAILURE, "nothing left to undo")

    written = call("WriteToFile", Objects.WriteToFileRequest(object_path=path("|System Preferences"),
                                                             file_path="Saved/prefs.bin"), Objects.WriteToFileResponse)
    stored = os.path.join(folder, "FileSystem", "External", "Saved", "prefs.bin")
    check(written.result == Result.RESULT_OK and os.path.isfile(stored), "the preferences went to a file")
    if os.path.isfile(stored):
        data = open(stored, "rb").read()
        header = struct.unpack_from("<I", data, 4)[0]
        payload = data[12 + header:]
        decoded = subprocess.run([PROTOC, "-I", SCHEMA_ROOT, "--decode=TavuProtocolMessage.SystemPreferences",
                                  "Engine/SystemPreferences.proto"], input=payload, capture_output=True)
        check(data[:4] == b"Tavu" and decoded.returncode == 0, "protoc decodes the payload: %s" % decoded.stderr)
    escaped = call("WriteToFile", Objects.WriteToFileRequest(object_path=path("|System Preferences"),
                                                             file_path="../Escape/prefs.bin"),
                   Objects.WriteToFileResponse)
    check(escaped.result == Result.RESULT_FILE_IO_ERROR and
          not os.path.exists(os.path.join(folder, "FileSystem", "Escape")), "no file outside the external root")

    plain = call("WriteToDatabase", Objects.WriteToDatabaseRequest(
        object_path=path("|System Preferences|Transpose")), Objects.WriteToDatabaseResponse)
    check(plain.result == Result.RESULT_NO_OBJECT, "a plain parameter has no record")
    pooled = [call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=424242),
                   Objects.GetPerformanceFromPoolResponse) for _ in range(2)]
    check(pooled[0].result == Result.RESULT_OK and pooled[0].object_id > 1 and
          pooled[0].object_id == pooled[1].object_id, "one pooled performance: %s" % pooled)
    programs = [call("GetProgramFromPool", Objects.GetProgramFromPoolRequest(pool_id=434343),
                     Objects.GetProgramFromPoolResponse) for _ in range(2)]
    check(programs[0].result == Result.RESULT_OK and programs[0].object_id == programs[1].object_id,
          "one pooled program: %s" % programs)
    record = call("WriteToDatabase", Objects.WriteToDatabaseRequest(
        object_path=ObjectPath.ObjectPath(id=pooled[0].object_id), new_uuid=b"x" * 15),
        Objects.WriteToDatabaseResponse)
    check(record.result == Result.RESULT_OK and record.database_row_id > 0, "a new record: %s" % record)
    database = os.path.join(folder, "FileSystem", "Internal", "Database", "quorvane.db")
    rows = sqlite3.connect(database).execute("SELECT DataType FROM SoundDatabase WHERE ID = ?",
                                             (record.database_row_id,)).fetchall()
    check(rows == [(5,)], "the written performance is a row of the database: %s" % rows)


def panel_checks(client):
    client.drain_notifications()
    led = Panel.SetLedStateRequest(id=12, state=2, brightness=70, blink_rate=1)
    client.call("PanelService", "SetLedState", led, Panel.SetLedStateResponse)
    seen, command = client.notifications_until(lambda m: m.WhichOneof("server_message_type") == "panel_command")
    check(command is not None and command.object_id == 1 and command.panel_command.command.set_led_state == led,
          "the LED command reaches the clients: %s" % command)
    press = Panel.SendPanelEventRequest()
    press.event.switch_event.switch_id = 17
    press.event.switch_event.type = 1
    client.call("PanelService", "SendPanelEvent", press, Panel.SendPanelEventResponse)
    seen, event = client.notifications_until(lambda m: m.WhichOneof("server_message_type") == "panel_event")
    check(event is not None and event.panel_event.event.switch_event.switch_id == 17,
          "the switch event is published: %s" % event)


def disabled_run(keltrix, dsp, folder):
    port = free_port_pair()
    run = Run(keltrix, dsp, folder, "disabled", port, {"QUORVANE_ENABLE_SERVER": "0"})
    try:
        check(run.started(), "keltrix started without its server")
        ports = listening_ports(run.program.pid)
        check(not ports, "keltrix listens on nothing with the server disabled: %s" % sorted(ports))
        run.program.send_signal(signal.SIGINT)
        check(run.program.wait(60) == 0, "keltrix shuts down on SIGINT")
    finally:
        run.stop()
    return run


def main(keltrix, dsp):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-server-")
    runs = []
    try:
        runs.append(served_run(keltrix, dsp, folder))
        runs.append(disabled_run(keltrix, dsp, folder))
    finally:
        if failures:
            for run in runs:
                print(run.output())
    return outcome(folder)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
