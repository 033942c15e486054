"""A client walks the whole object tree of the real keltrix by identifiers,
aliases included (the scene section's system list "Scenes" is one), while
notes play at the FIFO MIDI port and a second client builds and deletes
children. Every request is answered, the DSP stand-in keeps taking ring
blocks throughout, and keltrix ends with 0 after Quit.
Usage: KeltrixTreeWalkRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR"""

import os
import struct
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))
sys.path.insert(0, os.path.join(HERE, "support"))

from run_support import check, eventually, outcome  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402

ALIAS_PATH = "|Sound Lists|System|Scenes"
# A whole instrument has some tens of thousands of objects; the walk is bounded.
MAX_OBJECTS = 400000
BATCH = 64
# Passes over the tree: at least this many, and for at least this long.
MIN_PASSES, MIN_SECONDS, MAX_PASSES = 3, 5.0, 50
PATCHES_PATH = "|Current Performance|Object|Tracks|0|Object|Program|Patches"
# The tonewheel organ's registry index (0 is "Off").
TONEWHEEL_INDEX = 5


def dsp_stats(root):
    """(ticks, blocks taken, underruns) of the DSP stand-in, or None."""
    try:
        with open(os.path.join(root, "dev/shm/quorvane-dsp-stats"), "rb") as f:
            data = f.read(64)
    except OSError:
        return None
    if len(data) < 64:
        return None
    ticks, _, taken, underruns = struct.unpack_from("<QQQQ", data)
    return ticks, taken, underruns


def blocks_advance(root, timeout=10):
    """Whether the DSP takes new ring blocks: the sub-rate thread writes them."""
    first = dsp_stats(root)
    return first is not None and eventually(lambda: dsp_stats(root)[1] > first[1] + 75, timeout)


class NotePlayer(threading.Thread):
    """Chords on and off at the FIFO port until stopped."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.fd = os.open(os.path.join(root, "dev/usb-midi-in"), os.O_WRONLY | os.O_NONBLOCK)
        self.stopping = threading.Event()
        self.sent = 0

    def send(self, data):
        try:
            os.write(self.fd, bytes(data))
            self.sent += 1
        except BlockingIOError:
            pass

    def run(self):
        note = 36
        while not self.stopping.is_set():
            chord = [note + step for step in (0, 4, 7, 12)]
            for key in chord:
                self.send([0x90, key, 100])
            self.stopping.wait(0.03)
            for key in chord:
                self.send([0x80, key, 0])
            note = 36 + (note - 35) % 48

    def stop(self):
        self.stopping.set()
        self.join(10)
        os.close(self.fd)


class Walker:
    """Breadth first from the root by identifiers, in batches; an object is
    described once, an alias by itself as well."""

    def __init__(self, run):
        self.run = run
        self.seen = set()
        self.failures = []
        self.aliases = []
        self.described = 0

    def batch(self, ids):
        request = Objects.GetMultipleDigestsRequest(object_path=[ObjectPath.ObjectPath(id=i) for i in ids])
        return self.run.call("GetMultipleDigests", request, Objects.GetMultipleDigestsResponse)

    def walk(self, root_id, alias_target):
        queue = [root_id]
        self.seen.add(root_id)
        while queue and len(self.seen) < MAX_OBJECTS:
            ids, queue = queue[:BATCH], queue[BATCH:]
            answer = self.batch(ids)
            if answer.result != Result.RESULT_OK or len(answer.digest) != len(ids):
                self.failures.append("batch of %d: result %d, %d digests" % (len(ids), answer.result,
                                                                            len(answer.digest)))
                continue
            for asked, digest in zip(ids, answer.digest):
                self.described += 1
                # An object deleted by the other client meanwhile says so.
                if digest.result == Result.RESULT_NO_OBJECT:
                    continue
                if digest.result != Result.RESULT_OK or digest.object_id != asked:
                    self.failures.append("%d: result %d, id %d" % (asked, digest.result, digest.object_id))
                    continue
                if digest.full_path == ALIAS_PATH and asked != alias_target:
                    # The alias itself, by its id; then once more alone.
                    single = self.run.digest(asked)
                    self.aliases.append((asked, digest, single))
                for child in digest.child_id:
                    if child not in self.seen:
                        self.seen.add(child)
                        queue.append(child)


class ChildChurn(threading.Thread):
    """Another client creates and deletes children of a dynamic list."""

    def __init__(self, run, target):
        super().__init__(daemon=True)
        self.client = run.second_client()
        self.target = target
        self.stopping = threading.Event()
        self.rounds = 0
        self.errors = []

    def call(self, method, request, response):
        return self.client.call("ObjectService", method, request, response, timeout_ms=30000)

    def run(self):
        where = ObjectPath.ObjectPath(id=self.target)
        while not self.stopping.is_set() and self.rounds < 10000:
            try:
                created = self.call("CreateChildObject", Objects.CreateChildRequest(
                    object_path=where, change_type=Objects.OBJECT_CHANGED_INTERNALLY, start_index=0,
                    num_objects=1), Objects.CreateChildResponse)
                if created.child_object_id:
                    self.call("DeleteChildObject", Objects.DeleteChildRequest(
                        object_path=where, change_type=Objects.OBJECT_CHANGED_INTERNALLY, start_index=0,
                        num_objects=1), Objects.DeleteChildResponse)
                self.rounds += 1
            except Exception as error:  # a time-out is the fault looked for
                self.errors.append(str(error))
                return

    def stop(self):
        self.stopping.set()
        self.join(60)
        self.client.close()


def main(keltrix, dsp):
    folder = tempfile.mkdtemp(prefix="keltrix-tree-walk-")
    run = KeltrixRun(keltrix, dsp, folder)
    player = None
    churn = None
    try:
        if not check(run.connect(), "keltrix starts and serves"):
            return outcome(folder, run.out_path)
        check(blocks_advance(run.root, 30), "the DSP takes ring blocks before the walk")
        root_id = run.call("GetID", Objects.GetIDRequest(object_path=""), Objects.GetIDResponse).object_id
        # A current performance whose instrument track plays the organ: the
        # notes sound, and the tree has its thousands of parameters.
        check(run.new_performance([1]) != 0, "a performance is built, stored and selected")
        patches = run.object_id(PATCHES_PATH)
        created = run.create_children(patches, 1) if patches is not None else []
        check(created != [] and run.set_value(run.child(created[0], "Type"), int_value=TONEWHEEL_INDEX) ==
              Result.RESULT_OK, "the track's patch plays the tonewheel organ")
        target = run.digest(ALIAS_PATH)
        check(target.result == Result.RESULT_OK, "the scenes list is found by path")

        player = NotePlayer(run.root)
        player.start()
        # A dynamic list to churn: the scales of the system preferences.
        scales = run.digest("|System Preferences|Scale List")
        if scales.result == Result.RESULT_OK:
            churn = ChildChurn(run, scales.object_id)
            churn.start()

        # About two seconds of notes alone, for comparison.
        quiet = dsp_stats(run.root)
        eventually(lambda: dsp_stats(run.root)[0] >= quiet[0] + 1500, 30)
        print("notes alone: DSP (ticks, blocks, underruns) %s -> %s" % (quiet, dsp_stats(run.root)))
        before = dsp_stats(run.root)
        started = time.monotonic()
        passes = 0
        walker = None
        while passes < MAX_PASSES and (passes < MIN_PASSES or time.monotonic() - started < MIN_SECONDS):
            walker = Walker(run)
            try:
                walker.walk(root_id, target.object_id)
            except Exception as error:
                check(False, "the walk is answered throughout: %s" % error)
                break
            passes += 1
            if walker.failures:
                break
        took = time.monotonic() - started
        after = dsp_stats(run.root)
        print("%d walks of %d objects each (%d described in the last) in %.1f s; %d MIDI messages sent; "
              "DSP (ticks, blocks, underruns) %s -> %s" %
              (passes, len(walker.seen), walker.described, took, player.sent, before, after), flush=True)

        check(walker.failures == [], "every digest of the walk is answered: %s" % walker.failures[:5])
        check(len(walker.seen) > 500, "the walk reaches the whole tree: %d objects" % len(walker.seen))
        check(walker.aliases != [], "the walk meets the alias %s by its own id" % ALIAS_PATH)
        for alias_id, batched, single in walker.aliases:
            check(single.result == Result.RESULT_OK and single.object_id == alias_id,
                  "the alias answers a digest of its own: %s" % single.result)
            check(list(single.child_id) == list(target.child_id),
                  "the alias shows the children of what it stands for: %s, %s" %
                  (list(single.child_id)[:4], list(target.child_id)[:4]))
            check(batched.database_row_id == target.database_row_id, "the alias's row is its target's")
        # About 750 blocks a second; the walk must not have held them off.
        check(before is not None and after is not None and after[1] - before[1] > took * 750 * 0.5,
              "the DSP kept taking blocks during the walk: %s -> %s in %.1f s" % (before, after, took))
        check(blocks_advance(run.root), "the DSP takes ring blocks after the walk")

        player.stop()
        player = None
        if churn is not None:
            churn.stop()
            check(churn.errors == [], "the other client's changes are answered: %s" % churn.errors)
            check(churn.rounds > 0, "the other client changed the list meanwhile")
            churn = None
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        if player is not None:
            player.stop()
        if churn is not None:
            churn.stopping.set()
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
