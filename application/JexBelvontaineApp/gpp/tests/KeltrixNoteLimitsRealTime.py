"""Note storms on the real keltrix at the limits the parameters allow: ten
analog-synthesizer patches, 16 unison voices and a chord of 16 notes, so that
one note-on asks 2,720 voices of a pool of 128 and note-ons that wait for
voices hold more states than were made up front. The sub-rate ("Engine")
thread's heap calls are counted by a preloaded counter while the storm plays;
the meters show that the first note took the whole pool and every note ended.
Usage: KeltrixNoteLimitsRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR COUNTER_LIBRARY"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from KeltrixSoakRealTime import EngineHeap, Phase, let_ticks_pass  # noqa: E402
from KeltrixTreeWalkRealTime import NotePlayer  # noqa: E402
from run_support import check, eventually, outcome  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402

PROGRAM_PATH = "|Current Performance|Object|Tracks|0|Object|Program"
SETTINGS_PATH = PROGRAM_PATH + "|Voice Assign Mode"
VOICE_COUNT_PATH = "|Meters|Voice Count"
# The analog synthesizer's registry index: it plays unison and chords.
ANALOG_INDEX = 1
MAX_PATCHES, MAX_UNISON, MAX_CHORD_NOTES, POOL_VOICES = 10, 16, 16, 128
TICKS_PER_SECOND = 750
BURSTS, KEYS_PER_BURST = 6, 24


def at_voice_limits(run):
    """The current track's program at the limits; whether all was taken."""
    made = run.create_children(PROGRAM_PATH + "|Patches", MAX_PATCHES)
    ok = len(made) == MAX_PATCHES
    for patch in made:
        ok = run.set_value(run.child(patch, "Type"), int_value=ANALOG_INDEX) == Result.RESULT_OK and ok
    ok = run.set_value(SETTINGS_PATH + "|# of Unison Voices", int_value=MAX_UNISON) == Result.RESULT_OK and ok
    ok = run.set_value(SETTINGS_PATH + "|Chord Mode", int_value=1) == Result.RESULT_OK and ok
    notes = run.create_children(SETTINGS_PATH + "|Chord", MAX_CHORD_NOTES)
    for offset, note in enumerate(notes, 1):
        ok = run.set_value(run.child(note, "Note Offset"), int_value=offset) == Result.RESULT_OK and ok
    return (ok and len(notes) == MAX_CHORD_NOTES and
            run.int_value(SETTINGS_PATH + "|# of Unison Voices") == MAX_UNISON)


def engine_quiet(heap, root, ticks):
    """Whether the Engine thread made no heap call over `ticks` ticks."""
    before = heap.read()["calls"]
    return let_ticks_pass(root, ticks) and heap.read()["calls"] == before


def main(keltrix, dsp, counter):
    folder = tempfile.mkdtemp(prefix="keltrix-notelimits-")
    heap = EngineHeap(os.path.join(folder, "engine-heap"))
    environment = {"LD_PRELOAD": os.path.abspath(counter), "QUORVANE_ENGINE_HEAP_CALLS": heap.path}
    if os.environ.get("QUORVANE_ENGINE_HEAP_TRACE"):
        environment["QUORVANE_ENGINE_HEAP_TRACE"] = os.environ["QUORVANE_ENGINE_HEAP_TRACE"]
    run = KeltrixRun(keltrix, dsp, folder, environment=environment)
    player = None
    try:
        if not check(run.connect(), "keltrix starts and serves"):
            return outcome(folder, run.out_path)
        check(eventually(lambda: (heap.read() or {}).get("seen") == 1, 30), "the counter sees the Engine thread")
        # Built over the API: the building is not what is measured here.
        check(run.new_performance([1]) != 0 and at_voice_limits(run),
              "a program at the voice limits: %d patches, %d unison voices, a chord of %d notes" %
              (MAX_PATCHES, MAX_UNISON, MAX_CHORD_NOTES))
        check(eventually(lambda: engine_quiet(heap, run.root, TICKS_PER_SECOND // 4), 30),
              "the Engine thread is quiet once the program is built")

        player = NotePlayer(run.root)
        with Phase("note storm at the voice limits", heap, run.root) as phase:
            # The full chord on the first note.
            player.send([0x90, 36, 100])
            full = eventually(lambda: run.int_value(VOICE_COUNT_PATH) == POOL_VOICES, 20)
            # Bursts between ticks: their note-ons wait for voices with all
            # their states, and their note-offs follow them.
            for burst in range(BURSTS):
                keys = [40 + (burst * KEYS_PER_BURST + k) % 48 for k in range(KEYS_PER_BURST)]
                for key in keys:
                    player.send([0x90, key, 90])
                let_ticks_pass(run.root, 20)
                for key in keys:
                    player.send([0x80, key, 0])
                let_ticks_pass(run.root, 20)
            player.send([0x80, 36, 0])
            ended = eventually(lambda: run.int_value(VOICE_COUNT_PATH) == 0, 30)
        check(full, "the first note takes all %d voices" % POOL_VOICES)
        check(player.sent == 2 * BURSTS * KEYS_PER_BURST + 2, "every message of the storm is written")
        check(ended, "every note of the storm ends")
        check(phase.calls == 0, "%s: no heap call on the Engine thread (calls from %d, sizes %s)" %
              (phase.name, phase.start_heap, phase.sizes))
        check(phase.blocks > phase.ticks // 2, "%s: the DSP kept taking blocks" % phase.name)
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        if player is not None:
            os.close(player.fd)
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[4]))
