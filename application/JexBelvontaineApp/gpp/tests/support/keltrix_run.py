"""One run of the real keltrix with the DSP stand-in in a folder of its own,
and an object-server client that reaches objects by path or id.

    sys.path.insert(0, PYTHON_DIR)           # the build's python/ folder
    run = KeltrixRun(keltrix, dsp, folder)
    run.connect()
    run.set_value("|M27350|Acoustic Piano|Preset Variation", int_value=1, user=True)
    run.value("|M27350|Acoustic Piano|Variation Number")
    run.quit()
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../../../core/API/tests/support"))

from run_support import eventually, free_port_pair, keltrix_environment, make_platform_root  # noqa: E402


def _messages():
    from API.Message import ClientMessages_pb2 as Client
    from API.Message import ObjectMessages_pb2 as Objects
    from API.Message import ObjectPath_pb2 as ObjectPath
    from API.Message import QueryResult_pb2 as Result
    from API.Message import UndoMessages_pb2 as Undo
    from Parameter import Value_pb2 as Values
    return Client, Objects, ObjectPath, Result, Undo, Values


class KeltrixRun:
    """keltrix in `folder`, its platform root `folder`/platform-root, its data
    root `folder`/FileSystem; the server bound to 127.0.0.1 on a free pair."""

    def __init__(self, keltrix, dsp, folder, name="keltrix", arguments=("omni",), environment=None):
        self.folder = folder
        self.root = os.path.join(folder, "platform-root")
        self.data_root = os.path.join(folder, "FileSystem")
        make_platform_root(self.root)
        self.out_path = os.path.join(folder, name + ".stdout")
        # The legacy upload service takes a fixed port that other runs may hold.
        settings = dict(QUORVANE_SERVER_LOCAL_ONLY="1", QUORVANE_SAMPLE_UPLOAD="0")
        settings.update(environment or {})
        variables = keltrix_environment(self.root, **settings)
        self.port = free_port_pair()
        with open(self.out_path, "w") as out:
            self.program = subprocess.Popen([os.path.abspath(keltrix), os.path.abspath(dsp)] + list(arguments) +
                                            [str(self.port)], cwd=folder, env=variables, stdout=out,
                                            stderr=subprocess.STDOUT)
        self.client = None

    def output(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def connect(self, timeout=90):
        """Whether keltrix started and its publisher is heard."""
        if not eventually(lambda: "Initialized CPU Info." in self.output() or self.program.poll() is not None,
                          timeout):
            return False
        if self.program.poll() is not None:
            return False
        from api_client import ApiClient
        self.client = ApiClient(self.port)
        return self.client.wait_for_subscription(30)

    def second_client(self):
        """Another connection to the same server, subscribed."""
        from api_client import ApiClient
        client = ApiClient(self.port)
        client.wait_for_subscription(30)
        return client

    # --- requests ------------------------------------------------------------

    def call(self, method, request, response, service="ObjectService"):
        return self.client.call(service, method, request, response, timeout_ms=30000)

    def _where(self, target):
        _, _, ObjectPath, _, _, _ = _messages()
        if isinstance(target, str):
            return ObjectPath.ObjectPath(path=target)
        return ObjectPath.ObjectPath(id=target)

    def digest(self, target):
        _, Objects, _, _, _, _ = _messages()
        return self.call("GetDigest", Objects.GetDigestRequest(object_path=self._where(target)),
                         Objects.GetDigestResponse)

    def object_id(self, path):
        """The object's id, or None when the path names nothing."""
        _, _, _, Result, _, _ = _messages()
        answer = self.digest(path)
        return answer.object_id if answer.result == Result.RESULT_OK else None

    def child(self, target, name):
        for child in self.digest(target).child_id:
            if self.digest(child).name == name:
                return child
        raise KeyError(name)

    def value(self, target):
        """The value message, or None when the target has none."""
        _, Objects, _, Result, _, _ = _messages()
        answer = self.call("GetValue", Objects.GetValueRequest(object_path=self._where(target)),
                           Objects.GetValueResponse)
        return answer.value if answer.result == Result.RESULT_OK else None

    def int_value(self, target):
        value = self.value(target)
        if value is None:
            return None
        kind = value.WhichOneof("value_type")
        return getattr(value, kind) if kind in ("int_value", "int_64_value") else None

    def set_value(self, target, user=False, wait=True, **value):
        """The result of a write: a user change (undoable) or an internal one."""
        _, Objects, _, _, _, Values = _messages()
        change = Objects.OBJECT_CHANGED_BY_USER_ACTION if user else Objects.OBJECT_CHANGED_INTERNALLY
        request = Objects.SetValueRequest(object_path=self._where(target), value=Values.Value(**value),
                                          change_type=change, wait_for_asynchronous_change=wait)
        return self.call("SetValue", request, Objects.SetValueResponse).result

    def create_children(self, target, count=1, start=-1):
        """The ids of `count` new children at `start` (-1: at the end)."""
        _, Objects, _, _, _, _ = _messages()
        if start < 0:
            start = len(self.digest(target).child_id)
        request = Objects.CreateChildRequest(object_path=self._where(target),
                                             change_type=Objects.OBJECT_CHANGED_INTERNALLY, start_index=start,
                                             num_objects=count)
        return list(self.call("CreateChildObject", request, Objects.CreateChildResponse).child_object_id)

    def write_to_database(self, target, uuid=b""):
        """The stored row, 0 when the write failed."""
        _, Objects, _, Result, _, _ = _messages()
        answer = self.call("WriteToDatabase", Objects.WriteToDatabaseRequest(object_path=self._where(target),
                                                                             new_uuid=uuid),
                           Objects.WriteToDatabaseResponse)
        return answer.database_row_id if answer.result == Result.RESULT_OK else 0

    def copy_from_database(self, target, row, user=False):
        """Whether the object took the copy of the row (a program container
        loads it later)."""
        _, Objects, _, Result, _, _ = _messages()
        change = Objects.OBJECT_CHANGED_BY_USER_ACTION if user else Objects.OBJECT_CHANGED_INTERNALLY
        answer = self.call("CopyFromDatabase", Objects.CopyFromDatabaseRequest(
            object_path=self._where(target), database_row_id=row, change_type=change),
            Objects.CopyFromDatabaseResponse)
        return answer.result == Result.RESULT_OK

    def new_performance(self, track_types):
        """A pooled performance with tracks of these types (1 instrument, 2
        aux), stored and selected; its row, 0 when that failed."""
        _, Objects, _, _, _, _ = _messages()
        performance = self.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                                Objects.GetPerformanceFromPoolResponse).object_id
        tracks = self.child(performance, "Tracks")
        for index, track in enumerate(self.create_children(tracks, len(track_types), 0)):
            self.set_value(self.child(track, "Type"), int_value=track_types[index])
        row = self.write_to_database(performance)
        if row == 0:
            return 0
        self.set_value("|Current Performance|Select", int_64_value=row)
        last = "|Current Performance|Object|Tracks|%d|Object" % (len(track_types) - 1)
        if not eventually(lambda: self.object_id(last) is not None and
                          self.int_value("|Current Performance|Select") == row, 60):
            return 0
        return row

    def new_patch(self):
        """A pooled performance with one instrument track whose program has
        one patch, not yet stored: the performance's and the patch's ids."""
        _, Objects, _, _, _, _ = _messages()
        performance = self.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                                Objects.GetPerformanceFromPoolResponse).object_id
        track = self.create_children(self.child(performance, "Tracks"), 1, 0)[0]
        self.set_value(self.child(track, "Type"), int_value=1)
        program = self.child(self.child(track, "Object"), "Program")
        return performance, self.create_children(self.child(program, "Patches"), 1, 0)[0]

    def undo(self, manager_id):
        _, _, _, Result, Undo, _ = _messages()
        answer = self.call("Undo", Undo.UndoRequest(undo_manager_id=manager_id), Undo.UndoResponse,
                           service="UndoService")
        return answer.result == Result.RESULT_OK

    def undo_status(self, manager_id):
        _, _, _, _, Undo, _ = _messages()
        return self.call("GetStatus", Undo.GetStatusRequest(undo_manager_id=manager_id), Undo.GetStatusResponse,
                         service="UndoService").status

    def begin_transaction(self, manager_id, name=""):
        _, _, _, Result, Undo, _ = _messages()
        answer = self.call("BeginNewTransaction", Undo.BeginNewTransactionRequest(undo_manager_id=manager_id,
                                                                                action_name=name),
                           Undo.BeginNewTransactionResponse, service="UndoService")
        return answer.result == Result.RESULT_OK

    # --- the end ---------------------------------------------------------------

    def quit(self, timeout=90):
        """keltrix's exit code after Quit; None when it did not end."""
        Client, _, _, _, _, _ = _messages()
        self.client.call("ClientService", "Quit", Client.ServerQuitRequest(), Client.ServerQuitResponse)
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.client is not None:
            self.client.close()
            self.client = None
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()
