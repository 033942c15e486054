"""The real keltrix with the DSP stand-in fed what a careless or hostile
world gives it, then quit cleanly; under the sanitizer build (label
"asan-e2e") every report of keltrix and its stand-ins fails the run.

First run: a data root whose wave-motion folder holds a well-formed file
beside truncated and lying ones, whose sample collection holds good, short
and lying bank files, and whose settings files lie about their lengths. keltrix starts and serves; RPC frames of wrong
shape and garbage payloads leave it answering; performances with an
electric piano, a tonewheel organ and synths are built over RPC, stored,
and switched between; a scene slot takes the current performance; one
client deletes tracks while another walks them; Quit ends it with 0.
Second run on the same data root: a stored performance is selected and the
program is told to quit while it loads.
Usage: KeltrixHostileInputRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR SOURCE_DIR"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))
sys.path.insert(0, os.path.join(HERE, "support"))

import zmq  # noqa: E402

from api_client import ApiClient  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from run_support import check, eventually, failures, outcome  # noqa: E402
from API.Message import ClientMessages_pb2 as Client  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402
from API.proto import rpcz_pb2  # noqa: E402

SOURCE_DIR = sys.argv[4]
PCM_TESTS = os.path.join(SOURCE_DIR, "core/Bank/PCM/tests")

# Registry indices of the sound models (0 is "Off").
QN1, VLD, RQ1, TONEWHEEL = 1, 3, 4, 5
# The wave-motion file of each electric-piano model type, and what it holds.
WAVE_MOTION = [("RhodesMarkI.wmss", "good"), ("RhodesMarkII.wmss", "truncated"),
               ("RhodesMarkV.wmss", "fdat-short"), ("RhodesDyno.wmss", "noise-past-file"),
               ("Wurlitzer200.wmss", "frames-past-file"), ("Wurlitzer200A.wmss", "key-maps-past-file")]


def bank_name(number):
    """A flat bank's file name: its collection UUID (kind 1, index ffffffff)."""
    return "%08x-0000-0000-0001-0000ffffffff" % number


def hostile_data_root(data_root):
    wave_motion = os.path.join(data_root, "WaveMotion")
    os.makedirs(wave_motion)
    for name, variant in WAVE_MOTION:
        subprocess.run([sys.executable, os.path.join(PCM_TESTS, "make_wmss.py"), os.path.join(wave_motion, name),
                        variant], check=True)
    banks = os.path.join(data_root, "Collections", "Sample")
    os.makedirs(banks)
    corpus = os.path.join(PCM_TESTS, "corpus", "FlatSampleBank")
    seeds = sorted(os.listdir(corpus))
    for number, seed in enumerate(seeds, 1):
        shutil.copy(os.path.join(corpus, seed), os.path.join(banks, bank_name(number)))
    with open(os.path.join(corpus, "full.bnk"), "rb") as f:
        full = f.read()
    lying = bytearray(full)
    # Every 32-bit word past the header claims a huge count or offset.
    for offset in range(16, len(lying) - 4, 16):
        lying[offset:offset + 4] = struct.pack("<I", 0x7FFFFFF0)
    spoilt = {"truncated": full[:len(full) // 2], "lying": bytes(lying), "empty": b"",
              "noise": bytes((i * 131 + 7) & 0xFF for i in range(4096))}
    for number, content in enumerate(spoilt.values(), len(seeds) + 1):
        with open(os.path.join(banks, bank_name(number)), "wb") as f:
            f.write(content)
    # Stored object files: settings that lie about their lengths, no backups.
    for name, content in (("Quorvane.preferences", b"\x0a\xff\xff\xff\x7f" + b"\x12" * 64),
                          ("M27350.settings", b"\x0a\x05abc")):
        with open(os.path.join(data_root, name), "wb") as f:
            f.write(content)


def hostile_frames(port):
    """Frames of every wrong shape on a raw DEALER socket; no answer expected."""
    header = rpcz_pb2.rpc_request_header
    event = struct.pack("<Q", 77)
    frames = [
        [b""], [b"", b""], [b"junk"], [b"", event], [b"", event, b"\xff\xff\xff"],
        [b"", b"\x01", header(service="ObjectService", method="GetValue").SerializeToString(), b""],
        [b"", event, header(service="NoSuchService", method="X").SerializeToString(), b"payload"],
        [b"", event, header(service="ObjectService", method="NoSuchMethod").SerializeToString(), b""],
        [b"", event, b"", b"", b"", b"extra"],
        [b"", event, header(service="ObjectService", method="SetValue").SerializeToString(), b"\x0a\xff\xff\xff\x0f"],
        [b"", event, b"\x0a" + b"\xff" * 10, b"\x12\x00"],
        [b"", event, header(service="ObjectService", method="GetDigest").SerializeToString(), b"\x0a\x05\x10" * 200],
    ]
    for method in ("GetDigest", "SetValue", "CreateChildObject", "DeleteChildObject", "WriteToDatabase",
                   "CopyFromDatabase", "ReadFromBuffer", "GetMultipleDigests"):
        for payload in (b"\x08", b"\x0a\x02\x10", b"\x0a\x03\x08\xff\x01", bytes(range(64))):
            frames.append([b"", event, header(service="ObjectService", method=method).SerializeToString(),
                           payload])
    context = zmq.Context()
    socket = context.socket(zmq.DEALER)
    socket.setsockopt(zmq.LINGER, 0)
    socket.connect("tcp://127.0.0.1:%d" % port)
    replies = 0
    try:
        for parts in frames:
            socket.send_multipart(parts)
        # Whatever comes back is counted and dropped.
        while socket.poll(1000):
            socket.recv_multipart()
            replies += 1
    finally:
        socket.close()
        context.term()
    return replies


def answers(run):
    answer = run.client.call("ClientService", "IdentifyServer", Client.ClientIdentifyServerRequest(),
                             Client.ClientIdentifyServerResponse, timeout_ms=30000)
    return answer is not None


def performance_with(run, models, uuid):
    """A stored performance with one instrument track per model; its row."""
    performance = run.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                           Objects.GetPerformanceFromPoolResponse).object_id
    tracks = run.create_children(run.child(performance, "Tracks"), len(models), 0)
    for track, model in zip(tracks, models):
        run.set_value(run.child(track, "Type"), int_value=1)
        program = run.child(run.child(track, "Object"), "Program")
        patches = run.create_children(run.child(program, "Patches"), 1, 0)
        if patches:
            run.set_value(run.child(patches[0], "Type"), int_value=model)
    return run.write_to_database(performance, uuid)


def selects(run, row, tracks):
    run.set_value("|Current Performance|Select", int_64_value=row)
    last = "|Current Performance|Object|Tracks|%d|Object|Program|Patches|0" % (tracks - 1)
    return eventually(lambda: run.int_value("|Current Performance|Select") == row and
                      run.object_id(last) is not None, 60)


def walk(client, root_id, stop):
    """Walks the tree under root_id over and over until stopped; the number
    of requests answered."""
    answered = 0
    while not stop.is_set():
        pending = [root_id]
        while pending and not stop.is_set():
            where = ObjectPath.ObjectPath(id=pending.pop())
            digest = client.call("ObjectService", "GetDigest", Objects.GetDigestRequest(object_path=where),
                                 Objects.GetDigestResponse, timeout_ms=30000)
            answered += 1
            if digest.result == Result.RESULT_OK:
                pending.extend(digest.child_id)
    return answered


def deletes_while_walked(run):
    """Tracks created and deleted by one client while another walks them."""
    performance = run.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                           Objects.GetPerformanceFromPoolResponse).object_id
    tracks = run.child(performance, "Tracks")
    walker = ApiClient(run.port, subscribe=False)
    stop = threading.Event()
    walked = []
    thread = threading.Thread(target=lambda: walked.append(walk(walker, performance, stop)))
    thread.start()
    try:
        for _ in range(15):
            created = run.create_children(tracks, 3, 0)
            for track in created:
                run.set_value(run.child(track, "Type"), int_value=1)
            request = Objects.DeleteChildRequest(object_path=ObjectPath.ObjectPath(id=tracks), start_index=0,
                                                 num_objects=len(created),
                                                 change_type=Objects.OBJECT_CHANGED_INTERNALLY)
            run.call("DeleteChildObject", request, Objects.DeleteChildResponse)
    finally:
        stop.set()
        thread.join(120)
        walker.close()
    check(not thread.is_alive() and walked and walked[0] > 0, "the walker was answered throughout")


def first_run(keltrix, dsp, folder):
    run = KeltrixRun(keltrix, dsp, folder, "hostile")
    rows = []
    try:
        if not check(run.connect(), "keltrix starts with the hostile data root and serves"):
            return rows
        check(hostile_frames(run.port) > 0, "the server reads the hostile frames and answers some")
        check(answers(run), "the server answers after the hostile frames")

        plans = [[RQ1], [TONEWHEEL], [QN1, VLD, RQ1]]
        for index, models in enumerate(plans):
            row = performance_with(run, models, bytes([0x90 + index] * 16))
            check(row > 0, "performance %s stored" % models)
            rows.append((row, len(models)))
        for _ in range(2):
            for row, tracks in rows:
                check(selects(run, row, tracks), "performance row %d becomes current" % row)

        # A2 is empty: choosing it stores the current performance there.
        check(run.set_value("|M27350|Scene Control|Scene", int_value=1) == Result.RESULT_OK, "scene A2 chosen")
        items = ["|M27350|Scene Control|Scenes|Items|%d" % i for i in range(2)]
        check(eventually(lambda: any((run.int_value(i) or 0) > 0 for i in items), 60),
              "the current performance is stored as a scene")
        check(run.set_value("|M27350|Scene Control|Scene", int_value=0) == Result.RESULT_OK, "scene A1 chosen")

        deletes_while_walked(run)
        check(answers(run), "the server answers at the end")
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    except (TimeoutError, KeyError, OSError) as error:
        # A program that died or hangs: its output tells why.
        check(False, "the first run went on: %r" % error)
    finally:
        run.stop()
        if failures:
            print(run.output())
    return rows


def quit_while_loading(keltrix, dsp, folder, rows):
    run = KeltrixRun(keltrix, dsp, folder, "quit-while-loading")
    try:
        if not check(run.connect(), "the second run starts and serves"):
            return
        row = rows[-1][0]
        run.set_value("|Current Performance|Select", int_64_value=row, wait=False)
        check(run.quit() == 0, "a quit while a performance loads ends with 0")
    except (TimeoutError, KeyError, OSError) as error:
        check(False, "the second run went on: %r" % error)
    finally:
        run.stop()
        if failures:
            print(run.output())


def main(keltrix, dsp):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-hostile-")
    hostile_data_root(os.path.join(folder, "FileSystem"))
    rows = first_run(keltrix, dsp, folder)
    if rows:
        quit_while_loading(keltrix, dsp, folder, rows)
    return outcome(folder)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
