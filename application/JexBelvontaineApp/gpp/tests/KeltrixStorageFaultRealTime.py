"""The real keltrix with the DSP stand-in, killed with SIGKILL at random
moments while a client stores sounds, writes scenes, writes the settings,
saves the current performance into its row and imports a folder; every
restart checks the database file (PRAGMA integrity_check), that every row
names a file, that every write the server acknowledged is there and that the
settings are whole (the old value or the new), and that no two rows share
one file; round 0 rebuilds the database and lets another reader open it
first. A garbage database at the last start is kept aside and every sound
and scene is listed again. Then a small full medium
(a size-limited tmpfs in a mount namespace of its own): every write reports
its failure, names the file and the error, keeps the previous version, the
program keeps serving, and writes work again once space is freed.
QUORVANE_FAULT_SEED repeats a run's random choices.
Usage: KeltrixStorageFaultRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR [ROUNDS]"""

import base64
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid as uuids

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "support"))
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from api_client import Header, ResponseHeader  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from run_support import check, failures  # noqa: E402
from API.Message import FileSystemMessages_pb2 as Files  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402
from API.Message import SoundLibraryMessages_pb2 as Library  # noqa: E402
from Parameter import Value_pb2 as Values  # noqa: E402

SCENES = "|M27350|Scene Control"
TUNE = "|System Preferences|Master Tune"
SELECT = "|Current Performance|Select"
PERFORMANCE = "|Current Performance|Object"
IMPORT_FOLDER = "Import/Set"
SEED = int(os.environ.get("QUORVANE_FAULT_SEED", str(int(time.time()))))


def home(folder):
    """A data root that cannot be written makes keltrix fall back to the home
    folder: the run's own."""
    return {"HOME": folder}


class Stopped(Exception):
    pass


def call(run, service, method, request, response_type, stop=None, timeout=30.0):
    """The parsed reply; None for an error reply or none within the time;
    Stopped once `stop` is set (the program is being killed)."""
    client = run.client
    event_id = struct.pack("<Q", next(client.ids))
    client.requests.send_multipart([b"", event_id, Header(service=service, method=method).SerializeToString(),
                                    request.SerializeToString()])
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if stop is not None and stop.is_set():
            raise Stopped()
        if client.requests.poll(50) == 0:
            continue
        frames = client.requests.recv_multipart()
        if len(frames) == 4 and frames[1] == event_id:
            header = ResponseHeader.FromString(frames[2])
            return response_type.FromString(frames[3]) if header.status == ResponseHeader.OK else None
    return None


def where(target):
    return ObjectPath.ObjectPath(path=target) if isinstance(target, str) else ObjectPath.ObjectPath(id=target)


def get_value(run, target, stop=None):
    answer = call(run, "ObjectService", "GetValue", Objects.GetValueRequest(object_path=where(target)),
                  Objects.GetValueResponse, stop)
    if answer is None or answer.result != Result.RESULT_OK:
        return None
    kind = answer.value.WhichOneof("value_type")
    return getattr(answer.value, kind) if kind else None


def set_value(run, target, stop=None, **value):
    request = Objects.SetValueRequest(object_path=where(target), value=Values.Value(**value),
                                      change_type=Objects.OBJECT_CHANGED_INTERNALLY,
                                      wait_for_asynchronous_change=True)
    answer = call(run, "ObjectService", "SetValue", request, Objects.SetValueResponse, stop)
    return answer is not None and answer.result == Result.RESULT_OK


def write_to_database(run, target, row=0, stop=None):
    answer = call(run, "ObjectService", "WriteToDatabase",
                  Objects.WriteToDatabaseRequest(object_path=where(target), database_row_id=row),
                  Objects.WriteToDatabaseResponse, stop)
    return answer.database_row_id if answer is not None and answer.result == Result.RESULT_OK else 0


def write_settings(run, stop=None):
    answer = call(run, "FileSystemService", "WriteGlobalSettings", Files.WriteGlobalSettingsRequest(),
                  Files.WriteGlobalSettingsResponse, stop)
    return None if answer is None else answer.result


def pool_program(run, pool_id):
    answer = call(run, "ObjectService", "GetProgramFromPool", Objects.GetProgramFromPoolRequest(pool_id=pool_id),
                  Objects.GetProgramFromPoolResponse)
    return answer.object_id if answer is not None else 0


def import_folder(run, stop=None):
    answer = call(run, "SoundLibraryService", "ImportFolder",
                  Library.ImportFolderRequest(path=IMPORT_FOLDER, make_unique=True),
                  Library.ImportFolderResponse, stop, timeout=60)
    if answer is None or answer.result != Result.RESULT_OK:
        return None
    return [bytes(r.uuid) for r in answer.imported_record]


def write_scene(run, slot, stop=None):
    """The slot's row once the scene section reports the write done; 0 when
    it did not."""
    if not (set_value(run, SCENES + "|Write Position|Bank", stop, int_value=slot // 4) and
            set_value(run, SCENES + "|Write Position|Number", stop, int_value=slot % 4) and
            set_value(run, SCENES + "|Trigger Writing", stop, int_value=1)):
        return 0
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if get_value(run, SCENES + "|Trigger Writing", stop) == 0:
            return get_value(run, SCENES + "|Scenes|Items|%d" % slot, stop) or 0
        if stop is not None and stop.is_set():
            raise Stopped()
        time.sleep(0.01)
    return 0


# --- what is on the medium -------------------------------------------------------


def end_run(run):
    """Closes the run's client and kills keltrix if it still runs."""
    if run.client is not None:
        run.client.close()
    if run.program.poll() is None:
        run.program.kill()
        run.program.wait()


def sqlite(database, sql):
    out = subprocess.run(["sqlite3", database, sql], capture_output=True, text=True)
    return out.stdout.strip() if out.returncode == 0 else "error: " + out.stderr.strip()


def uuid_text(field):
    """The file name of a sound from the UUID column's text; None for a
    member of a collection file, which has no file of its own."""
    raw = base64.b64decode(field + "=" * (-len(field) % 4))
    if len(raw) < 16:
        return ""
    if raw[:4] == b"Tavu" and raw[6:8] == b"\0\0":
        return None
    return str(uuids.UUID(bytes=raw[:16]))


class Store:
    def __init__(self, data_root):
        self.internal = os.path.join(data_root, "Internal")
        self.database = os.path.join(self.internal, "Database", "quorvane.db")
        self.data = os.path.join(self.internal, "Database", "Data")

    def files(self):
        names = set()
        for _, _, files in os.walk(self.data):
            names.update(files)
        return names

    def rows(self):
        """row id -> file name of every sound stored in a file of its own."""
        out = sqlite(self.database, "SELECT ID, UUID FROM SoundDatabase WHERE DataType > 2")
        rows = {}
        for line in out.splitlines():
            if "|" in line:
                row, field = line.split("|", 1)
                name = uuid_text(field)
                if name is not None:
                    rows[int(row)] = name
        return rows


# --- the killed rounds -------------------------------------------------------------


class Acknowledged:
    def __init__(self):
        self.rows = set()          # sounds and the performance: row ids
        self.uuids = set()         # imported sounds: file names
        self.scenes = {}           # slot -> row
        self.tune = 0              # the last value written with the settings
        self.tune_attempt = 0      # a value sent after it, perhaps written
        self.performance = 0       # the row the current performance is saved into
        self.lock = threading.Lock()


def work(run, acked, stop, program, round_number, after_scene):
    """Writes until stopped; records what the server acknowledged."""
    rng = random.Random(SEED * 1000 + round_number)
    slot = round_number % 16
    steps = ["sound", "scene", "settings", "performance", "import"]
    try:
        while not stop.is_set():
            rng.shuffle(steps)
            for step in steps:
                if step == "sound":
                    row = write_to_database(run, program, 0, stop)
                    if row:
                        with acked.lock:
                            acked.rows.add(row)
                elif step == "scene":
                    row = write_scene(run, slot, stop)
                    if row:
                        with acked.lock:
                            acked.scenes[slot] = row
                        if after_scene is not None:
                            after_scene.set()
                    slot = (slot + 5) % 16
                elif step == "settings":
                    value = rng.randint(-40, 40)
                    with acked.lock:
                        acked.tune_attempt = value
                    if set_value(run, TUNE, stop, int_value=value) and \
                            write_settings(run, stop) == Result.RESULT_OK:
                        with acked.lock:
                            acked.tune = value
                elif step == "performance":
                    # Saved into a row of its own, also after a scene write
                    # gave the loaded performance the scene's identity.
                    own = acked.performance
                    row = write_to_database(run, PERFORMANCE, own, stop)
                    if row and (own == 0 or row == own):
                        with acked.lock:
                            acked.rows.add(row)
                            acked.performance = row
                elif step == "import":
                    imported = import_folder(run, stop)
                    if imported:
                        with acked.lock:
                            acked.uuids.update(str(uuids.UUID(bytes=u)) for u in imported if len(u) == 16)
    except Stopped:
        pass


def check_store(store, acked, label):
    """The checks on the medium with the program dead; on a failure the
    database is kept beside the runs for a look."""
    before = len(failures)
    check_store_now(store, acked, label)
    if len(failures) > before and os.path.exists(store.database):
        shutil.copy(store.database, os.path.join(os.path.dirname(os.path.dirname(store.internal)),
                                                 "failed-%s.db" % label.replace(" ", "-")))


def check_store_now(store, acked, label):
    check(sqlite(store.database, "PRAGMA integrity_check") == "ok", "%s: the database is sound" % label)
    rows = store.rows()
    files = store.files()
    # A row whose file is still under its temporary name (a kill before the
    # last rename) gets the file at the next start.
    missing = {row: name for row, name in rows.items() if name not in files and name + ".tmp" not in files}
    check(not missing, "%s: every row names a file: %s" % (label, missing))
    lost = sorted(row for row in acked.rows if row not in rows)
    check(not lost, "%s: every acknowledged sound is stored: lost rows %s" % (label, lost))
    lost_scenes = {slot: row for slot, row in acked.scenes.items() if row not in rows}
    check(not lost_scenes, "%s: every acknowledged scene is stored: %s" % (label, lost_scenes))
    named = set(rows.values())
    lost_imports = sorted(acked.uuids - named)
    check(not lost_imports, "%s: every acknowledged import is stored: %s" % (label, lost_imports[:5]))
    shared = {}
    for row, name in rows.items():
        shared.setdefault(name, []).append(row)
    shared = {name: rows for name, rows in shared.items() if len(rows) > 1}
    check(not shared, "%s: no two rows share one file: %s" % (label, shared))


def check_served(run, acked, label):
    """The checks through the restarted program."""
    for slot, row in sorted(acked.scenes.items()):
        value = get_value(run, SCENES + "|Scenes|Items|%d" % slot)
        check(value is not None and value > 0, "%s: scene slot %d keeps a scene (was %d, now %s)" %
              (label, slot, row, value))
    tune = get_value(run, TUNE)
    check(tune in (acked.tune, acked.tune_attempt),
          "%s: the settings are whole: Master Tune %s, written %d or sent %d" %
          (label, tune, acked.tune, acked.tune_attempt))
    # What the program read is what the medium holds from now on.
    if tune is not None:
        acked.tune = acked.tune_attempt = tune


def prepare_import_folder(run, data_root):
    """A folder of three program files on the external medium, exported from
    the library as a user would (one folder each: the exports number from 0)."""
    program = pool_program(run, 4344)
    count = 0
    for index in range(3):
        row = write_to_database(run, program)
        answer = call(run, "SoundLibraryService", "ExportLibrary",
                      Library.ExportLibraryRequest(row_id_sparse_set=[row, row + 1],
                                                   folder_path="%s/%d" % (IMPORT_FOLDER, index)),
                      Library.ExportLibraryResponse)
        count += answer.num_files_exported if answer is not None and answer.result == Result.RESULT_OK else 0
    return check(count == 3, "a folder of three programs to import: %d exported" % count)


def killed_rounds(keltrix, dsp, folder, rounds):
    store = Store(os.path.join(folder, "FileSystem"))
    acked = Acknowledged()
    kills = 0
    started = time.monotonic()
    for number in range(rounds + 1):
        label = "round %d" % number
        run = KeltrixRun(keltrix, dsp, folder, name="round%02d" % number, environment=home(folder))
        try:
            if not check(run.connect(), "%s: keltrix started" % label):
                break
            check_served(run, acked, label)
            if number == rounds:
                # The last start only checks.
                check(run.quit() == 0, "keltrix ends with 0 after Quit")
                break
            if number == 0:
                if not prepare_import_folder(run, run.data_root):
                    break
                # A rebuild, then a reader: the reader must not take the WAL
                # away from under the running program.
                answer = call(run, "SoundLibraryService", "RebuildDatabase", Library.RebuildDatabaseRequest(),
                              Library.RebuildDatabaseResponse)
                check(answer is not None and answer.result == Result.RESULT_OK, "the database is rebuilt")
                check(sqlite(store.database, "SELECT COUNT(*) FROM SoundDatabase") != "",
                      "another reader opens the database")
            program = pool_program(run, 4343)
            stop = threading.Event()
            # Every fourth round is killed right after a scene is reported done.
            after_scene = threading.Event() if number % 4 == 1 else None
            worker = threading.Thread(target=work, args=(run, acked, stop, program, number, after_scene))
            worker.start()
            rng = random.Random(SEED + number)
            if after_scene is not None:
                after_scene.wait(30)
                time.sleep(rng.uniform(0.0, 0.05))
            else:
                time.sleep(rng.uniform(0.05, 1.5))
            stop.set()
            run.program.kill()
            run.program.wait()
            worker.join()
            kills += 1
            if "pure virtual" in run.output():
                check(False, "%s: no pure virtual call" % label)
            check_store(store, acked, label)
        finally:
            end_run(run)
    damaged_start(keltrix, dsp, folder, store, acked)
    print("%d kills in %.1f s (seed %d): %d sounds, %d scenes, %d imported sounds acknowledged" %
          (kills, time.monotonic() - started, SEED, len(acked.rows), len(acked.scenes), len(acked.uuids)),
          flush=True)
    check(kills >= rounds, "%d kills" % kills)


def damaged_start(keltrix, dsp, folder, store, acked):
    """A garbage database hides nothing: it is kept aside and the index is
    rebuilt from the sound files, scenes included."""
    files_before = store.files()
    with open(store.database, "r+b") as database:
        database.write(b"\x5a" * 4096)
    run = KeltrixRun(keltrix, dsp, folder, name="damaged", environment=home(folder))
    try:
        if not check(run.connect(), "keltrix starts over a damaged database"):
            return
        said = run.output()
        check("is kept as" in said and "the index is rebuilt from the sound files in the store" in said,
              "the damaged database is reported: %s" % said[-1500:])
        aside = [n for n in os.listdir(os.path.dirname(store.database)) if n.startswith("quorvane.db.damaged-")]
        check(len(aside) == 1, "the damaged database is kept aside: %s" % aside)
        rows = store.rows()
        check(set(rows.values()) == files_before, "every sound file of the store is listed again: %d rows, %d files" %
              (len(rows), len(files_before)))
        check(not (acked.uuids - set(rows.values())), "every acknowledged import is listed again")
        for slot in sorted(acked.scenes):
            row = get_value(run, SCENES + "|Scenes|Items|%d" % slot)
            check(row is not None and row in rows, "scene slot %d names a listed scene: %s" % (slot, row))
        check(sqlite(store.database, "PRAGMA integrity_check") == "ok", "the new database is sound")
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        end_run(run)


# --- the full medium ---------------------------------------------------------------


def fill(path):
    """Writes a filler file until the medium is full."""
    with open(path, "wb") as filler:
        block = b"\0" * 65536
        try:
            while True:
                filler.write(block)
                filler.flush()
        except OSError:
            pass
    # What the page cache still held is full too.
    try:
        with open(path + "-tail", "wb") as tail:
            while True:
                tail.write(b"\0" * 4096)
                tail.flush()
    except OSError:
        pass


def full_medium(keltrix, dsp, folder):
    data_root = os.path.join(folder, "FileSystem")
    os.makedirs(data_root)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=48m", "tmpfs", data_root],
                             capture_output=True, text=True)
    if not check(mounted.returncode == 0, "a small medium is mounted: %s" % mounted.stderr):
        return
    store = Store(data_root)
    run = KeltrixRun(keltrix, dsp, folder, name="full", environment=home(folder))
    try:
        if not check(run.connect(), "keltrix started on the small medium"):
            return
        program = pool_program(run, 4343)
        kept_row = write_to_database(run, program)
        check(kept_row > 0, "a sound is stored while there is room")
        check(set_value(run, TUNE, int_value=11) and write_settings(run) == Result.RESULT_OK,
              "the settings are written while there is room")
        check(prepare_import_folder(run, data_root), "the import folder is made while there is room")
        scene_row = write_scene(run, 3)
        check(scene_row > 0, "a scene is written while there is room")
        settings = [os.path.join(dirpath, name) for dirpath, _, names in os.walk(data_root) for name in names
                    if name.endswith(".settings") or name.endswith(".preferences")]
        before = {path: open(path, "rb").read() for path in settings}
        rows_before = store.rows()
        written_before = run.output().count("Global settings have been written.")

        # Replacing a backup would free its pages for the new file: a second
        # name keeps them taken, so that nothing at all can be written.
        for path in settings:
            if os.path.exists(path + ".bak"):
                os.link(path + ".bak", path + ".bak.pinned")
        filler = os.path.join(data_root, "filler")
        fill(filler)
        mark = len(run.output())
        check(write_to_database(run, program) == 0, "storing a sound on the full medium reports failure")
        check(set_value(run, TUNE, int_value=22), "a value is still set on the full medium")
        check(write_settings(run) == Result.RESULT_FILE_IO_ERROR,
              "writing the settings on the full medium answers FILE_IO_ERROR")
        check(run.output().count("Global settings have been written.") == written_before,
              "no \"Global settings have been written.\" for settings that were not")
        check(write_scene(run, 3) == scene_row, "a scene write on the full medium leaves the slot as it was")
        imported = import_folder(run)
        check(not imported, "an import on the full medium stores nothing: %s" % imported)
        # The program keeps serving after the failed writes.
        check(set_value(run, TUNE, int_value=23) and get_value(run, TUNE) == 23,
              "values are set and read after the failed writes")
        check(run.program.poll() is None, "keltrix still runs")
        said = run.output()[mark:]
        check("No space left on device" in said and "Cannot write FileSystem/" in said,
              "the failures name the file and the error: %s" % said[-2000:])
        for path, content in before.items():
            now = open(path, "rb").read() if os.path.exists(path) else b""
            backup = open(path + ".bak", "rb").read() if os.path.exists(path + ".bak") else b""
            check(now == content or backup == content, "%s keeps its previous version" % path)
        check(store.rows() == rows_before, "the sounds are as they were")

        # A medium that takes no writes at all: requests fail clearly and the
        # program keeps serving.
        mark = len(run.output())
        # A read-only view over the medium: the files the program holds open
        # stay writable, every file it opens from now on is not.
        subprocess.run(["mount", "--bind", data_root, data_root], capture_output=True)
        remounted = subprocess.run(["mount", "-o", "remount,bind,ro", data_root], capture_output=True, text=True)
        if check(remounted.returncode == 0, "the medium is made read-only: %s" % remounted.stderr):
            check(write_to_database(run, program) == 0, "storing a sound on a read-only medium reports failure")
            check(write_scene(run, 3) == scene_row, "a scene write on a read-only medium leaves the slot")
            check(write_settings(run) == Result.RESULT_FILE_IO_ERROR,
                  "writing the settings on a read-only medium answers FILE_IO_ERROR")
            check(set_value(run, TUNE, int_value=24) and get_value(run, TUNE) == 24,
                  "values are set and read on a read-only medium")
            check(run.program.poll() is None and "pure virtual" not in run.output(),
                  "keltrix still runs on a read-only medium")
            check("Read-only file system" in run.output()[mark:], "the failures name the error")
        subprocess.run(["umount", data_root])

        for name in os.listdir(data_root):
            if name.startswith("filler") or name.endswith(".pinned"):
                os.remove(os.path.join(data_root, name))
        for dirpath, _, names in os.walk(data_root):
            for name in names:
                if name.endswith(".pinned"):
                    os.remove(os.path.join(dirpath, name))
        check(write_to_database(run, program) > 0, "a sound is stored once space is freed")
        check(write_settings(run) == Result.RESULT_OK, "the settings are written once space is freed")
        check(write_scene(run, 3) > 0, "a scene is written once space is freed")
        check(bool(import_folder(run)), "a folder is imported once space is freed")
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        end_run(run)
        check_store(store, Acknowledged(), "the small medium")
        subprocess.run(["umount", "-l", data_root])


def main():
    keltrix, dsp = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 4 and sys.argv[4] == "--full-medium":
        # Inside a mount namespace of its own: the mount ends with it.
        folder = sys.argv[5]
        full_medium(keltrix, dsp, folder)
        return 1 if failures else 0
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 22
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-faults-")
    print("seed %d" % SEED, flush=True)
    killed_rounds(keltrix, dsp, os.path.join(folder, "killed"), rounds)

    medium = os.path.join(folder, "medium")
    os.makedirs(medium)
    namespace = ["unshare", "-m", "--propagation", "private"] if os.geteuid() == 0 else \
        ["unshare", "-Urm", "--propagation", "private"]
    inner = subprocess.run(namespace + [sys.executable, os.path.abspath(__file__), keltrix, dsp, sys.argv[3],
                                        "--full-medium", medium])
    check(inner.returncode == 0, "the full-medium part passes")

    if failures:
        for name in sorted(os.listdir(os.path.join(folder, "killed"))) + ["../medium/full.stdout"]:
            path = os.path.join(folder, "killed", name)
            if name.endswith(".stdout") and os.path.exists(path):
                with open(path, errors="replace") as f:
                    print("--- %s\n%s" % (name, f.read()[-4000:]))
        print("%d failure(s); the runs are in %s" % (len(failures), folder))
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
