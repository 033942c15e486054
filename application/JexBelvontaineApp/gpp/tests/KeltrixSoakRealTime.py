"""A soak of the real keltrix with its stand-ins, driven from outside while
notes play: the sub-rate ("Engine") thread's heap calls are counted by a
preloaded counter, and the DSP stand-in counts the ticks that found the ring
empty. Each scenario is measured on its own and the figures are printed;
the scenarios whose slice work is already free of the heap are asserted to
make no heap call on the Engine thread after start-up and to leave the DSP
taking blocks. The "Arm Usage" meter is followed over its value notices for
the whole soak, and its worst is printed for each scenario and overall.
Usage: KeltrixSoakRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR COUNTER_LIBRARY"""

import os
import re
import struct
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from KeltrixTreeWalkRealTime import (ALIAS_PATH, PATCHES_PATH, TONEWHEEL_INDEX, NotePlayer, Walker,  # noqa: E402
                                     dsp_stats)
from KeltrixUploadDeepStartRealTime import Upload  # noqa: E402
from run_support import check, eventually, outcome  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from api_client import ApiClient  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402
from API.Message import UndoMessages_pb2 as Undo  # noqa: E402
from Parameter import Value_pb2 as Values  # noqa: E402

TRACK_ENABLE_PATH = "|Current Performance|Object|Tracks|0|Object|Enable"
PROGRAM_PATH = "|Current Performance|Object|Tracks|0|Object|Program"
INSERTS_PATH = "|Current Performance|Object|Tracks|0|Object|Program|Effect Rack|Insert Effects"
# Each of two more clients changes the one insert's type this often.
RACING_TYPE_CHANGES = 40
# Patches added to the sounding program, typed and deleted again.
PATCH_ROUNDS = 5
# More than the ticks a track takes to go off once its Enable is 0.
TRACK_OFF_TICKS = 24
# A second of ticks for the phases that only let time pass.
TICKS_PER_SECOND = 750
# The bank the upload phase sends: mono 16-bit samples of their own data in
# one image, sent in two blocks; four key zones to a multisample.
UPLOAD_SAMPLES = 8
UPLOAD_FRAMES = 65536
UPLOAD_ZONES_PER_MULTISAMPLE = 4
# A peer's maximal ALOCs: every section at its cap, together beyond the
# memory budget; between them a large one within the budget, and a small one.
MAX_SECTION_BYTES = 64 << 20
MAXIMAL_ALOC = "ALOC 0 %d %d %d 0" % tuple(MAX_SECTION_BYTES // size * size for size in (86, 22, 28))
LARGE_ALOC = "ALOC 0 %d %d %d 0" % (86 * 20000, 22 * 20000, 28 * 20000)
SMALL_ALOC = "ALOC 0 86 22 28 0"
ALOC_ROUNDS = 20
# What the rounds after the first may add to keltrix's resident memory.
ALOC_GROWTH_BYTES = 16 << 20
ARM_USAGE_PATH = "|Meters|Arm Usage"
# The meter's publication period.
ARM_USAGE_PERIOD_S = 0.25
# An undo description far longer than the texts that go in place.
LONG_DESCRIPTION = "Transpose set from the soak, a description longer than the 55 characters kept in place"
UNDO_NOTICE_ROUNDS = 8


class EngineHeap:
    """The preloaded counter's file: the Engine thread's heap calls."""

    def __init__(self, path):
        self.path = path

    def read(self):
        try:
            with open(self.path, "rb") as f:
                data = f.read(8 * 18)
        except OSError:
            return None
        if len(data) < 8 * 18:
            return None
        words = struct.unpack("<18Q", data)
        return {"calls": words[0], "seen": words[1], "sizes": list(words[2:])}


class ArmUsage:
    """The "Arm Usage" meter's publications, heard by a client of its own
    for the whole soak. Each is the largest ARM cycle count (the cost
    accounting's running average of the slices) reported since the one
    before, at most the ARM cycles of one tick; a publication that repeats
    the value in force sends nothing."""

    def __init__(self, run, meter_id, initial):
        self.port, self.meter_id = run.port, meter_id
        self.samples = []
        self.initial = initial
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.subscribed = threading.Event()
        self.thread = threading.Thread(target=self._follow, daemon=True)

    def start(self):
        self.thread.start()
        return self.subscribed.wait(30)

    def stop(self):
        self.stopping.set()
        self.thread.join(10)

    def _follow(self):
        client = ApiClient(self.port)
        try:
            if not client.wait_for_subscription(30):
                return
            self.subscribed.set()
            while not self.stopping.is_set():
                message = client.next_notification(100)
                if (message is not None and message.object_id == self.meter_id and
                        message.WhichOneof("server_message_type") == "object_value_changed"):
                    with self.lock:
                        self.samples.append((time.monotonic(), message.object_value_changed.value.int_value))
        finally:
            client.close()

    def worst(self, start, end):
        """The largest value published for the ticks from `start` to `end`:
        those up to one period after `end` count, and the value in force at
        `start` when no notice came within a period (it was published again
        unchanged)."""
        with self.lock:
            samples = list(self.samples)
        held = self.initial
        values = []
        first = None
        for at, value in samples:
            if at < start:
                held = value
            elif at <= end + ARM_USAGE_PERIOD_S:
                values.append(value)
                first = at if first is None else first
        if first is None or first - start > ARM_USAGE_PERIOD_S:
            values.append(held)
        return max(values)


class Phase:
    """One scenario's heap calls on the Engine thread and DSP figures."""

    def __init__(self, name, heap, root):
        self.name, self.heap, self.root = name, heap, root

    def __enter__(self):
        self.start_heap = self.heap.read()["calls"]
        self.start_dsp = dsp_stats(self.root)
        self.start_time = time.monotonic()
        return self

    def __exit__(self, *args):
        self.end_time = time.monotonic()
        end = self.heap.read()
        self.calls = end["calls"] - self.start_heap
        # The ring holds the sizes of the latest 16 calls (0 for a free).
        self.sizes = [end["sizes"][n % 16] for n in range(max(self.start_heap, end["calls"] - 16), end["calls"])]
        dsp = dsp_stats(self.root)
        self.ticks = dsp[0] - self.start_dsp[0]
        self.blocks = dsp[1] - self.start_dsp[1]
        self.underruns = dsp[2] - self.start_dsp[2]
        print("%-34s Engine heap calls %6d; DSP ticks %6d, blocks taken %6d, empty-ring ticks %4d" %
              (self.name, self.calls, self.ticks, self.blocks, self.underruns), flush=True)
        return False


def print_worst_slices(arm, phases, start, end, cycles_per_tick):
    """Printed only: a loaded machine would make any bound flaky."""
    def figure(cycles):
        # The meter stops at one tick's cycles.
        top = " (the meter's top)" if cycles >= cycles_per_tick else ""
        return "%8d cycles, %5.1f%% of the tick%s" % (cycles, 100.0 * cycles / cycles_per_tick, top)

    with arm.lock:
        heard = len(arm.samples)
    print("worst slice (Arm Usage meter, %d ARM cycles a tick; %d changes heard):" % (cycles_per_tick, heard),
          flush=True)
    for phase, _ in phases:
        print("  %-34s %s" % (phase.name, figure(arm.worst(phase.start_time, phase.end_time))), flush=True)
    print("  %-34s %s" % ("whole soak", figure(arm.worst(start, end))), flush=True)


def let_ticks_pass(root, ticks):
    start = dsp_stats(root)[0]
    return eventually(lambda: dsp_stats(root)[0] >= start + ticks, 30)


def send_sysex(root, size):
    """A system-exclusive message of `size` bytes in all at the FIFO port,
    written in pieces by a thread of its own; whether it all went."""
    body = bytes([0xF0]) + bytes(i % 0x70 for i in range(size - 2)) + bytes([0xF7])
    done = {"sent": 0}

    def write():
        fd = os.open(os.path.join(root, "dev/usb-midi-in"), os.O_WRONLY)
        try:
            view = memoryview(body)
            while done["sent"] < len(body):
                done["sent"] += os.write(fd, view[done["sent"]:done["sent"] + 4096])
        finally:
            os.close(fd)

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    writer.join(60)
    return done["sent"] == len(body)


def upload_bank_script():
    """The commands, data and replies of a whole bank's upload, saved."""
    frame_bytes = 2
    image = bytes((i * 37 + 11) % 256 for i in range(256)) * (UPLOAD_SAMPLES * UPLOAD_FRAMES * frame_bytes // 256)
    half = len(image) // 2
    multisamples = UPLOAD_SAMPLES // UPLOAD_ZONES_PER_MULTISAMPLE
    multi = b"".join(struct.pack(">HBb", m * UPLOAD_ZONES_PER_MULTISAMPLE, UPLOAD_ZONES_PER_MULTISAMPLE, 0) +
                     ("Soak Multi %d" % m).encode().ljust(24, b" ") for m in range(multisamples))
    zones = bytearray()
    samples = bytearray()
    for s in range(UPLOAD_SAMPLES):
        zone = bytearray(22)
        top = (s % UPLOAD_ZONES_PER_MULTISAMPLE + 1) * 128 // UPLOAD_ZONES_PER_MULTISAMPLE - 1
        struct.pack_into(">HBBB", zone, 0, s, 0, top, 60)
        zone[9] = 64
        zones += zone
        sample = bytearray(86)
        struct.pack_into(">IbBBB", sample, 0, 48000, 0, 0, 1, frame_bytes)
        # Starts 0 and 1 apart, so each sample registers more than one cache.
        struct.pack_into(">II", sample, 8, 0, UPLOAD_FRAMES // 2)
        struct.pack_into(">I", sample, 20, UPLOAD_FRAMES)
        struct.pack_into(">I", sample, 60, s * UPLOAD_FRAMES * frame_bytes)
        struct.pack_into(">H", sample, 84, 0xFFFF)
        samples += sample
    return [
        ("VERS 102", None, ["200 OK"]),
        ("BANK 5 1", None, ["200 OK"]),
        ("NAME Soak Bank", None, ["200 OK"]),
        ("ALOC 0 %d %d %d 0" % (len(samples), len(zones), len(multi)), None, ["200 OK"]),
        ("WMLT %d 0" % len(multi), multi, ["200 OK", "204 CMultisample image update complete"]),
        ("WREL %d 0" % len(zones), bytes(zones), ["200 OK", "203 CSample keyZone image update complete"]),
        ("WPCM %d 0 0 %d %d" % (half, frame_bytes, len(image)), image[:half],
         ["200 OK", "201 PCM image update complete"]),
        ("WPCM %d %d 0 %d %d" % (len(image) - half, half, frame_bytes, len(image)), image[half:],
         ["200 OK", "201 PCM image update complete"]),
        ("WSMP %d 0" % len(samples), bytes(samples), ["200 OK", "202 CSample image update complete"]),
        ("SAVE", None, ["221 All images saved"]),
        ("QUIT", None, ["225 Quit complete"]),
        ("DONE", None, ["220 Session complete"]),
    ]


def resident_bytes(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def upload_phases(run, heap):
    """A sample bank uploaded over the sample-upload service, then a peer that
    sends maximal ALOCs in a loop; each command answered as the protocol
    says. All are asserted to make no heap call on the Engine thread: the
    ends of sessions stop and restart the sounding performance on the slice,
    which takes the sounding track data made by the session's thread."""
    phases = []
    # The patch phases' organs went beyond the track's budget, which turned it
    # off: on for these phases, so that the restarts have a track to sound,
    # and off again after them, as the later phases have always found it.
    # Switched on inside the first: the API worker makes its sounding data.
    script = upload_bank_script()
    upload = Upload()
    if not check(eventually(upload.connect, 60), "the sample-upload service answers"):
        return phases
    try:
        with Phase("sample bank uploaded", heap, run.root) as phase:
            set_track_enable(run, 1)
            for line, data, expected in script[:-2]:
                replies = upload.command(line, data)
                check(replies == expected, "%s is answered %s: %s" % (line.split()[0], expected, replies))
        phases.append((phase, True))
        with Phase("upload session ended", heap, run.root) as phase:
            for line, data, expected in script[-2:]:
                replies = upload.command(line, data)
                check(replies == expected, "%s is answered %s: %s" % (line.split()[0], expected, replies))
            # The service queues the performance's refresh before it lets the
            # peer go; the slice takes it at its next tick.
            check(upload.conn.recv(1) == b"", "the service ends the session")
            let_ticks_pass(run.root, 8)
        phases.append((phase, True))
    finally:
        upload.conn.close()

    with Phase("maximal ALOCs in a loop", heap, run.root) as phase:
        # A refusal ends the peer's session: it comes back for the next one.
        sessions = (
            [("VERS 102", ["200 OK"]), ("BANK 6 1", ["200 OK"]), (MAXIMAL_ALOC, ["513 Data Size Too Large"])],
            [("VERS 102", ["200 OK"]), ("BANK 6 1", ["200 OK"]), (LARGE_ALOC, ["200 OK"]),
             (SMALL_ALOC, ["200 OK"]), ("QUIT", ["225 Quit complete"]), ("DONE", ["220 Session complete"])],
        )
        unanswered, resident = [], []
        aloc_calls = 0
        for _ in range(ALOC_ROUNDS):
            for session in sessions:
                upload = Upload()
                if not eventually(upload.connect, 60):
                    unanswered.append("no connection")
                    continue
                try:
                    for line, expected in session:
                        before = heap.read()["calls"]
                        replies = upload.command(line)
                        if line.startswith("ALOC"):
                            aloc_calls += heap.read()["calls"] - before
                        if replies != expected:
                            unanswered.append((line.split()[0], replies))
                finally:
                    upload.conn.close()
            resident.append(resident_bytes(run.program.pid))
        check(unanswered == [], "each maximal ALOC is refused with 513 and the others taken: %s" % unanswered[:4])
        check(aloc_calls == 0, "the ALOCs make no heap call on the Engine thread (%d)" % aloc_calls)
        growth = max(resident[1:]) - resident[0] if None not in resident else None
        print("maximal ALOCs: resident memory %s MiB after the first round, %s KiB more over %d more rounds" %
              (resident[0] and resident[0] >> 20, growth and growth >> 10, ALOC_ROUNDS - 1), flush=True)
        check(growth is not None and growth <= ALOC_GROWTH_BYTES,
              "the loop's memory stays bounded (%s bytes more)" % growth)
    phases.append((phase, True))
    set_track_enable(run, 0)
    return phases


def set_track_enable(run, on):
    """The first track's Enable set, and the slice's work for it done: the
    ticks a track takes to go off pass, then two requests are served in the
    slice one after the other."""
    check(run.set_value(TRACK_ENABLE_PATH, int_value=on) == Result.RESULT_OK and
          run.int_value(TRACK_ENABLE_PATH) == on, "the track's Enable is %d" % on)
    let_ticks_pass(run.root, TRACK_OFF_TICKS)
    check(run.undo_status(0) is not None and run.undo_status(0) is not None, "the slice serves requests")


def main(keltrix, dsp, counter):
    folder = tempfile.mkdtemp(prefix="keltrix-soak-")
    heap = EngineHeap(os.path.join(folder, "engine-heap"))
    environment = {"LD_PRELOAD": os.path.abspath(counter), "QUORVANE_ENGINE_HEAP_CALLS": heap.path,
                   "QUORVANE_SAMPLE_UPLOAD": "1"}
    # Set by whoever hunts a call down: the counter writes each call's stack there.
    if os.environ.get("QUORVANE_ENGINE_HEAP_TRACE"):
        environment["QUORVANE_ENGINE_HEAP_TRACE"] = os.environ["QUORVANE_ENGINE_HEAP_TRACE"]
    run = KeltrixRun(keltrix, dsp, folder, environment=environment)
    player = None
    arm = None
    phases = []
    try:
        if not check(run.connect(), "keltrix starts and serves"):
            return outcome(folder, run.out_path)
        check(eventually(lambda: (heap.read() or {}).get("seen") == 1, 30), "the counter sees the Engine thread")
        # Start-up: a performance whose track plays the organ, built over the API.
        check(run.new_performance([1]) != 0, "a performance is built, stored and selected")
        patches = run.object_id(PATCHES_PATH)
        created = run.create_children(patches, 1) if patches is not None else []
        check(created != [] and run.set_value(run.child(created[0], "Type"), int_value=TONEWHEEL_INDEX) ==
              Result.RESULT_OK, "the track's patch plays the tonewheel organ")
        check(let_ticks_pass(run.root, TICKS_PER_SECOND), "the slice runs after start-up")

        root_id = run.call("GetID", Objects.GetIDRequest(object_path=""), Objects.GetIDResponse).object_id
        alias_target = run.digest(ALIAS_PATH).object_id

        ticked = re.search(r"ARM cycles per frame = (\d+)", run.output())
        cycles_per_tick = int(ticked.group(1)) if ticked else 0
        arm = ArmUsage(run, run.object_id(ARM_USAGE_PATH), run.int_value(ARM_USAGE_PATH))
        following = check(cycles_per_tick > 0 and arm.meter_id is not None and arm.start(),
                          "the Arm Usage meter is followed")
        soak_start = time.monotonic()

        # Asserted: these make no heap call on the Engine thread.
        with Phase("idle", heap, run.root) as phase:
            let_ticks_pass(run.root, TICKS_PER_SECOND)
        phases.append((phase, True))
        player = NotePlayer(run.root)
        player.start()
        with Phase("chords at the FIFO port", heap, run.root) as phase:
            let_ticks_pass(run.root, 2 * TICKS_PER_SECOND)
        phases.append((phase, True))
        with Phase("tree walks by id, notes playing", heap, run.root) as phase:
            for _ in range(10):
                walker = Walker(run)
                walker.walk(root_id, alias_target)
                check(walker.failures == [] and walker.aliases != [], "each walk is answered and meets the alias")
        phases.append((phase, True))

        # Asserted too: a message far larger than any the slice keeps.
        with Phase("1 MiB system exclusive", heap, run.root) as phase:
            check(send_sysex(run.root, 1 << 20), "the 1 MiB message is written")
            let_ticks_pass(run.root, TICKS_PER_SECOND)
        phases.append((phase, True))

        # Each step of building and deleting patches of the sounding program
        # on its own, all asserted: a type set over the API is built by the
        # asking worker and only swapped in by the slice; a new patch is built
        # by the asking worker too, and the slice adds it, taking the note
        # lists of a patch slot used for the first time from those made off
        # the slice; a deleted patch leaves in the slice, quietened, and the
        # asking worker frees it.
        made = []
        with Phase("patches created", heap, run.root) as phase:
            for _ in range(PATCH_ROUNDS):
                made += run.create_children(patches, 1)
            check(len(made) == PATCH_ROUNDS, "each new patch is created")
        phases.append((phase, True))
        with Phase("patch types set over the API", heap, run.root) as phase:
            for patch in made:
                check(run.set_value(run.child(patch, "Type"), int_value=TONEWHEEL_INDEX) == Result.RESULT_OK and
                      run.int_value(run.child(patch, "Type")) == TONEWHEEL_INDEX,
                      "a new patch plays the tonewheel organ")
        phases.append((phase, True))
        with Phase("patches deleted", heap, run.root) as phase:
            for _ in made:
                request = Objects.DeleteChildRequest(object_path=run._where(patches),
                                                     change_type=Objects.OBJECT_CHANGED_INTERNALLY,
                                                     start_index=len(run.digest(patches).child_id) - 1,
                                                     num_objects=1)
                run.call("DeleteChildObject", request, Objects.DeleteChildResponse)
            check(len(run.digest(patches).child_id) == 1, "the new patches are deleted")
        phases.append((phase, True))
        # Asserted: the new effect is built by the asking worker and the old
        # one freed by the background thread; the slice only swaps.
        inserts = run.object_id(INSERTS_PATH)
        made = run.create_children(inserts, 1) if inserts is not None else []
        check(made != [], "an insert effect is added to the sounding program")
        racers = [run.second_client(), run.second_client()]
        racing = []

        def race(client, change_type):
            # At once with the other: a user change (recorded for undo) and
            # an internal one.
            for i in range(RACING_TYPE_CHANGES):
                request = Objects.SetValueRequest(object_path=ObjectPath.ObjectPath(id=effect_type),
                                                  value=Values.Value(int_value=1 + i % 5), change_type=change_type,
                                                  wait_for_asynchronous_change=True)
                racing.append(client.call("ObjectService", "SetValue", request, Objects.SetValueResponse,
                                          timeout_ms=30000).result)

        with Phase("insert effect type changes", heap, run.root) as phase:
            if made:
                effect_type = run.child(made[0], "Type")
                for kind in (1, 2, 3, 4, 5, 0):
                    check(run.set_value(effect_type, int_value=kind) == Result.RESULT_OK,
                          "the insert's type becomes %d" % kind)
                threads = [threading.Thread(target=race, args=(client, change))
                           for client, change in zip(racers, (Objects.OBJECT_CHANGED_BY_USER_ACTION,
                                                              Objects.OBJECT_CHANGED_INTERNALLY))]
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join(120)
                check(racing == [Result.RESULT_OK] * (2 * RACING_TYPE_CHANGES),
                      "two clients changing one insert's type at once are each answered")
                check(run.set_value(effect_type, int_value=0) == Result.RESULT_OK and
                      run.int_value(effect_type) == 0, "the insert is off again")
        phases.append((phase, True))
        phases += upload_phases(run, heap)
        # Asserted: the recalled program is built, and the room its panel
        # bindings take is made, by the loading step; the slice only swaps
        # it in and rebinds the sections.
        with Phase("programs recalled into the track", heap, run.root) as phase:
            program = run._where(PROGRAM_PATH)
            stored = run.call("WriteToBuffer", Objects.WriteToBufferRequest(object_path=program),
                              Objects.WriteToBufferResponse)
            check(stored.result == Result.RESULT_OK, "the sounding program is stored into a buffer")
            # A burst: each newer one cancels the one before.
            for _ in range(4):
                run.call("ReadFromBuffer", Objects.ReadFromBufferRequest(object_path=program, buffer=stored.buffer),
                         Objects.ReadFromBufferResponse)
            check(eventually(lambda: run.object_id(PATCHES_PATH + "|0") is not None, 30),
                  "the recalled program sounds")
            let_ticks_pass(run.root, TICKS_PER_SECOND // 2)
        phases.append((phase, True))
        # Built over the API while another sounds, asserted: its new tracks
        # are built by the asking worker and only added by the slice; each
        # track's new type is built there too and swapped in by the slice,
        # which makes the track's default name in place. Selecting it is
        # asserted too: the background thread that loads it makes its tracks'
        # sounding data and the listener room the panel sections' rebinding
        # takes; the slice only swaps it in and rebinds them.
        with Phase("performance's tracks created", heap, run.root) as phase:
            performance = run.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                                   Objects.GetPerformanceFromPoolResponse).object_id
            tracks = run.create_children(run.child(performance, "Tracks"), 3, 0)
            check(len(tracks) == 3, "the new performance gets three tracks")
        phases.append((phase, True))
        with Phase("performance built over the API", heap, run.root) as phase:
            for track, kind in zip(tracks, (1, 2, 1)):
                check(run.set_value(run.child(track, "Type"), int_value=kind) == Result.RESULT_OK and
                      run.int_value(run.child(track, "Type")) == kind, "a new track takes type %d" % kind)
            row = run.write_to_database(performance)
            check(len(tracks) == 3 and row != 0, "the performance is built and stored")
        phases.append((phase, True))
        with Phase("built performance selected", heap, run.root) as phase:
            run.set_value("|Current Performance|Select", int_64_value=row)
            check(eventually(lambda: run.object_id("|Current Performance|Object|Tracks|2|Object") is not None and
                             run.int_value("|Current Performance|Select") == row, 60),
                  "the built performance is selected")
        phases.append((phase, True))
        # Asserted: each program change chooses an empty scene slot, which
        # stores the sounding performance there and clears its undo history
        # in the slice; the history's notice leaves through the server's
        # ring. The performance the selection above let go is reverted and
        # freed on the background thread. Its first track is on, so that
        # each stored performance has a track sounding. A request served in
        # the slice first makes sure the selection's own slice work is done.
        check(run.undo_status(0) is not None, "the slice serves a request after the selection")
        set_track_enable(run, 1)
        with Phase("program changes at the FIFO port", heap, run.root) as phase:
            for number in range(8):
                player.send([0xC0, number])
                let_ticks_pass(run.root, TICKS_PER_SECOND // 4)
        phases.append((phase, True))

        # Asserted: a transaction named over the API with a description too
        # long to go in place takes the name the asking worker made; the
        # slice announces the history under it, and the text arrives whole.
        transpose = run.digest("|System Preferences|Transpose")
        manager = transpose.undo_manager_id
        with Phase("long undo transaction begun", heap, run.root) as phase:
            begun = run.begin_transaction(manager, LONG_DESCRIPTION)
        phases.append((phase, True))
        check(begun and run.set_value(transpose.object_id, user=True, int_value=1) == Result.RESULT_OK and
              run.undo_status(manager).undo_description == LONG_DESCRIPTION,
              "a user change is recorded under the long description")
        listener = run.second_client()
        try:
            with Phase("long undo description announced", heap, run.root) as phase:
                for _ in range(UNDO_NOTICE_ROUNDS):
                    run.call("ClearFutureTransactions", Undo.ClearFutureTransactionsRequest(undo_manager_id=manager),
                             Undo.ClearFutureTransactionsResponse, service="UndoService")
                announced = []
                while len(announced) < UNDO_NOTICE_ROUNDS:
                    _, notice = listener.notifications_until(
                        lambda m: m.WhichOneof("server_message_type") == "undo_status_changed" and
                        m.object_id == manager, 10000)
                    if notice is None:
                        break
                    announced.append(notice.undo_status_changed.status.undo_description)
                check(announced == [LONG_DESCRIPTION] * UNDO_NOTICE_ROUNDS,
                      "each announcement carries the whole description: %s" % [len(a) for a in announced])
            phases.append((phase, True))
        finally:
            listener.close()
        # Asserted: the recorded change undone and redone over the API, then
        # undone and its future cleared; the dropped entry is freed by the
        # background thread.
        with Phase("undo and redo over the API", heap, run.root) as phase:
            answers = []
            for _ in range(UNDO_NOTICE_ROUNDS):
                answers.append(run.call("Undo", Undo.UndoRequest(undo_manager_id=manager), Undo.UndoResponse,
                                        service="UndoService").result)
                answers.append(run.call("Redo", Undo.RedoRequest(undo_manager_id=manager), Undo.RedoResponse,
                                        service="UndoService").result)
            answers.append(run.call("Undo", Undo.UndoRequest(undo_manager_id=manager), Undo.UndoResponse,
                                    service="UndoService").result)
            answers.append(run.call("ClearFutureTransactions",
                                    Undo.ClearFutureTransactionsRequest(undo_manager_id=manager),
                                    Undo.ClearFutureTransactionsResponse, service="UndoService").result)
            check(answers == [Result.RESULT_OK] * len(answers), "each undo, redo and clearing is done: %s" % answers)
            status = run.undo_status(manager)
            check(run.int_value(transpose.object_id) == 0 and not status.can_undo and not status.can_redo,
                  "the change is undone and its future gone")
        phases.append((phase, True))
        run.set_value(transpose.object_id, int_value=0)

        player.stop()
        player = None
        soak_end = time.monotonic()
        if following:
            arm.stop()
            print_worst_slices(arm, phases, soak_start, soak_end, cycles_per_tick)
            arm = None
        for phase, asserted in phases:
            if asserted:
                check(phase.calls == 0, "%s: no heap call on the Engine thread (calls from %d, sizes %s)" %
                      (phase.name, phase.start_heap, phase.sizes))
            check(phase.blocks > phase.ticks // 2, "%s: the DSP kept taking blocks" % phase.name)
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        if player is not None:
            player.stop()
        if arm is not None:
            arm.stop()
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[4]))
