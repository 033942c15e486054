"""Start-up steps and debug settings of the real keltrix, seen from outside:
the MIDI clock leaves on the FIFO port at 24 a quarter and follows a clock
that arrives there; "Panic" silences held notes in the DSP's image and
"Force In-Track MIDI Channel" moves the notes to its channel; a
restruck organ key is released by its one note-off; the switches of the
debug settings reach the parameter block and the piano patches; the clients
hear the mixer's feedback notices.
Each scenario builds over RPC the performance it plays. Bad input: clock
sources changed a hundred times a second, Panic pressed while the
performance changes, restrikes on every key of a chord.
Usage: KeltrixStartUpStepsRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR"""

import mmap
import os
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))
sys.path.insert(0, os.path.join(HERE, "support"))

from run_support import check, eventually, outcome  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402

# Patch types: the registry index plus one (0 is "Off").
PIANO_TYPE, TONEWHEEL_TYPE, JEX_TYPE = 3, 5, 6
# Ring block layout (AudioRateParams) inside the shared window.
RING_WRITE_COUNTER, RING_START, BLOCK_SIZE = 392, 400, 85464
VOICE_COUNT, TICK = 104, 85448
BUSY_LOOP_ENABLE, DSP_BUSY_LOOP, CPU_BUSY_LOOP = 85424, 85428, 85432
MCBSP1, MCBSP4, OUTPUT_FREQUENCY, OUTPUT_GAIN = 85436, 85437, 85440, 85444
CLOCK, ACTIVE_SENSING = 0xF8, 0xFE
TICKS_PER_SECOND = 750
DEBUG = "|System Preferences|Debug Settings|"


class Port:
    """The user's side of the FIFO raw-MIDI port "USB MIDI"."""

    def __init__(self, root):
        self.send_fd = os.open(os.path.join(root, "dev/usb-midi-in"), os.O_WRONLY | os.O_NONBLOCK)
        self.receive_fd = os.open(os.path.join(root, "dev/usb-midi-out"), os.O_RDONLY | os.O_NONBLOCK)

    def send(self, data):
        return os.write(self.send_fd, bytes(data)) == len(data)

    def drain(self):
        """Every byte that arrived since the last call."""
        received = b""
        try:
            while True:
                piece = os.read(self.receive_fd, 4096)
                if not piece:
                    break
                received += piece
        except BlockingIOError:
            pass
        return received

    def close(self):
        os.close(self.send_fd)
        os.close(self.receive_fd)


def open_port(root):
    try:
        return Port(root)
    except OSError:
        return None


class Image:
    """The newest ring block, as the DSP reads it."""

    def __init__(self, root):
        self.file = open(os.path.join(root, "dev/shm/quorvane-mem-8e300000"), "rb")
        self.window = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)

    def block(self):
        start = RING_START + ((self.window[RING_WRITE_COUNTER] - 1) % 4) * BLOCK_SIZE
        return bytes(self.window[start:start + BLOCK_SIZE])

    def int32(self, offset):
        return struct.unpack_from("<i", self.block(), offset)[0]

    def byte(self, offset):
        return self.block()[offset]

    def voices(self):
        return self.int32(VOICE_COUNT)

    def tick(self):
        return self.int32(TICK)

    def close(self):
        self.window.close()
        self.file.close()


def build_performance(run, patch_type):
    """A stored, selected performance: one instrument track whose one patch
    has the type. Its row and the patch's id, or None."""
    performance, patch = run.new_patch()
    if run.set_value(run.child(patch, "Type"), int_value=patch_type) != Result.RESULT_OK:
        return None
    row = run.write_to_database(performance)
    if row == 0:
        return None
    run.set_value("|Current Performance|Select", int_64_value=row)
    path = "|Current Performance|Object|Tracks|0|Object|Program|Patches|0"
    if not eventually(lambda: run.int_value("|Current Performance|Select") == row and
                      run.int_value(path + "|Type") == patch_type, 60):
        return None
    return row, run.object_id(path)


def wait_ticks(image, count):
    """Until the DSP's image has advanced `count` ticks."""
    start = image.tick()
    return eventually(lambda: image.tick() - start >= count, 30)


def clock(run, port, image):
    source = "|System Preferences|Midi Clock Source"
    check(run.int_value(source) == 3, "the product starts the clock source as Auto")
    check(eventually(lambda: CLOCK in port.drain(), 10), "Auto without an external clock: 0xF8 leaves")

    # Off: nothing leaves.
    check(run.set_value(source, int_value=0) == Result.RESULT_OK, "the clock source is set to Off")
    wait_ticks(image, 20)
    port.drain()
    wait_ticks(image, 200)
    check(CLOCK not in port.drain(), "Off: no 0xF8")

    # Internal: 24 a quarter at the performance's 120 BPM, one per 15.625 ticks.
    check(run.set_value(source, int_value=1) == Result.RESULT_OK, "the clock source is set to Internal")
    check(eventually(lambda: CLOCK in port.drain(), 10), "Internal: 0xF8 leaves")
    first = image.tick()
    port.drain()
    wait_ticks(image, 1500)
    received = port.drain()
    ticks = image.tick() - first
    clocks = received.count(CLOCK)
    expected = ticks / 15.625
    check(abs(clocks - expected) <= 3, "Internal: %d clocks in %d ticks, %.1f expected" % (clocks, ticks, expected))
    check(eventually(lambda: run.int_value("|System Preferences|Current System Tempo") == 12000),
          "Internal: the system tempo shows 120.00 BPM: %s" % run.int_value("|System Preferences|Current System Tempo"))
    check(run.int_value("|System Preferences|Using External Clock") == 0, "Internal: not the external clock")

    # The performance's tempo drives the clock and the shown tempo.
    check(run.set_value("|Current Performance|Object|Tempo", int_value=9000) == Result.RESULT_OK,
          "the performance's tempo is set to 90 BPM")
    check(eventually(lambda: run.int_value("|System Preferences|Current System Tempo") == 9000),
          "the system tempo follows the performance: %s" % run.int_value("|System Preferences|Current System Tempo"))
    first = image.tick()
    port.drain()
    wait_ticks(image, 1500)
    clocks = port.drain().count(CLOCK)
    ticks = image.tick() - first
    expected = ticks * 90 / 1875.0
    check(abs(clocks - expected) <= 3, "90 BPM: %d clocks in %d ticks, %.1f expected" % (clocks, ticks, expected))

    # External with no clock arriving: tempo 0, the external clock shown, nothing sent.
    check(run.set_value(source, int_value=2) == Result.RESULT_OK, "the clock source is set to External")
    check(eventually(lambda: run.int_value("|System Preferences|Current System Tempo") == 0 and
                     run.int_value("|System Preferences|Using External Clock") == 1),
          "External without a clock: tempo 0 and the external clock shown")
    wait_ticks(image, 20)
    port.drain()
    wait_ticks(image, 200)
    check(CLOCK not in port.drain(), "External: the instrument sends no clock of its own")

    # A clock at 100 BPM (one every 25 ms) is followed. The sender is paced;
    # the check waits for the tempo it should bring.
    def tempo_near(bpm):
        tempo = run.int_value("|System Preferences|Current System Tempo")
        return tempo is not None and abs(tempo - bpm * 100) <= 200

    followed = False
    next_clock = time.monotonic()
    for i in range(800):
        port.send([CLOCK])
        if i % 20 == 19 and tempo_near(100):
            followed = True
            break
        next_clock += 0.025
        time.sleep(max(0.0, next_clock - time.monotonic()))
    check(followed, "External: a 100 BPM clock is followed: %s" %
          run.int_value("|System Preferences|Current System Tempo"))
    check(run.int_value("|System Preferences|Using External Clock") == 1, "External: the external clock shown")

    # Bad input: the source changed a hundred times a second for a second.
    for i in range(100):
        run.set_value(source, wait=False, int_value=i % 4)
        time.sleep(0.01)
    check(run.set_value(source, int_value=1) == Result.RESULT_OK, "the source settles on Internal")
    check(eventually(lambda: CLOCK in port.drain(), 10), "after the storm the clock still leaves")
    check(run.program.poll() is None, "keltrix still runs after the clock-source storm")
    run.set_value("|Current Performance|Object|Tempo", int_value=12000)
    run.set_value(source, int_value=0)


def panic(run, port, image):
    notes = [60, 64, 67]
    for note in notes:
        port.send([0x90, note, 100])
    check(eventually(lambda: image.voices() >= len(notes)), "three held notes sound: %d" % image.voices())
    wait_ticks(image, 100)
    check(image.voices() >= len(notes), "they keep sounding while held")
    pressed = image.tick()
    check(run.set_value(DEBUG + "Panic", int_value=1) == Result.RESULT_OK, "Panic is pressed")
    eventually(lambda: image.voices() == 0 or image.tick() - pressed > TICKS_PER_SECOND, 30)
    check(image.voices() == 0 and image.tick() - pressed <= TICKS_PER_SECOND // 2,
          "Panic: no voice within 0.5 s (%d ticks): %d voices" % (image.tick() - pressed, image.voices()))
    check(eventually(lambda: run.int_value(DEBUG + "Panic") == 0 and run.digest(DEBUG + "Panic").enabled),
          "Panic reads 0 and is enabled again")
    for note in notes:
        port.send([0x80, note, 0])
    wait_ticks(image, 50)
    check(image.voices() == 0, "the note-offs after Panic start nothing")


def panic_during_change(run, port, image, rows):
    """Bad input: Panic pressed while the performance changes."""
    for round, row in enumerate(rows * 2):
        for note in (48, 55, 60, 64):
            port.send([0x90, note, 100])
        eventually(lambda: image.voices() > 0)
        run.set_value("|Current Performance|Select", wait=False, int_64_value=row)
        run.set_value(DEBUG + "Panic", wait=False, int_value=1)
        check(eventually(lambda: run.int_value(DEBUG + "Panic") == 0 and run.digest(DEBUG + "Panic").enabled),
              "round %d: Panic during a change reads 0 and is enabled again" % round)
        for note in (48, 55, 60, 64):
            port.send([0x80, note, 0])
        check(eventually(lambda: image.voices() == 0, 10),
              "round %d: nothing sounds after Panic during a change: %d" % (round, image.voices()))
    check(run.program.poll() is None, "keltrix still runs after Panic during changes")


def forced_channel(run, port, image):
    """"Force In-Track MIDI Channel" moves every note into that channel: the
    tonewheel organ plays channel indexes 0 to 2 (its manuals and pedal)
    and asks no voice for a note on index 3."""
    forced = DEBUG + "Force In-Track MIDI Channel"
    for channel, sounds in ((3, False), (1, True), (-1, True)):
        check(run.set_value(forced, int_value=channel) == Result.RESULT_OK, "the forced channel is set to %d" % channel)
        port.send([0x90, 72, 100])
        if sounds:
            check(eventually(lambda: image.voices() > 0), "forced channel %d: the note sounds" % channel)
        else:
            wait_ticks(image, 150)
            check(image.voices() == 0, "forced channel %d: no voice: %d" % (channel, image.voices()))
        port.send([0x80, 72, 0])
        check(eventually(lambda: image.voices() == 0, 10), "forced channel %d: the note ends" % channel)


def restrike(run, port, image, name):
    """Two note-ons of one key and one note-off leave nothing sounding."""
    port.send([0x90, 60, 100])
    check(eventually(lambda: image.voices() > 0), "%s: the key sounds" % name)
    wait_ticks(image, 30)
    # The note-off comes while the restrike's quick release still fades.
    port.send([0x90, 60, 90, 0x80, 60, 0])
    check(eventually(lambda: image.voices() == 0, 10), "%s: one note-off releases the restruck key: %d voices" %
          (name, image.voices()))
    # Restrikes on every key of a chord, then all keys up.
    chord = [48, 52, 55, 60]
    for note in chord:
        port.send([0x90, note, 100])
    wait_ticks(image, 30)
    storm = []
    for _ in range(3):
        for note in chord:
            storm += [0x90, note, 100]
    for note in chord:
        storm += [0x80, note, 0]
    port.send(storm)
    check(eventually(lambda: image.voices() == 0, 10), "%s: a restruck chord ends with its keys: %d voices" %
          (name, image.voices()))


def recall_while_sounding(run, port, image):
    """A stored program recalled into the program that sounds: the recall
    keeps off the slice's way (the program says so on its output if not)."""
    program = run.object_id("|Current Performance|Object|Tracks|0|Object|Program")
    row = run.write_to_database(program)
    if not check(row != 0, "the organ program is stored"):
        return
    port.send([0x90, 62, 100])
    check(eventually(lambda: image.voices() > 0), "a held key sounds before the recall")
    for _ in range(5):
        check(run.copy_from_database(program, row), "the stored program is recalled into the sounding one")
        wait_ticks(image, 10)
    port.send([0x80, 62, 0])
    check(eventually(lambda: image.voices() == 0, 10), "the key ends after the recalls")
    check("a recall into a sounding patch ran beside the sub-rate thread" not in run.output(),
          "no recall raced the slice")


def debug_block(run, image):
    """The switches that write the DSP's parameter block."""
    cases = [
        ("McBSP1 Output", 6, MCBSP1, "byte", 6),
        ("McBSP4 Output", 3, MCBSP4, "byte", 3),
        # The ruling: 0..4, so a 5 clips to 4.
        ("McBSP4 Output", 5, MCBSP4, "byte", 4),
        ("Output Frequency", 1000, OUTPUT_FREQUENCY, "int", 1000),
        ("Output Gain", 0, OUTPUT_GAIN, "int", 0x7FFFFFFF),
        ("Enable Busy Loop", 1, BUSY_LOOP_ENABLE, "byte", 1),
    ]
    for name, value, offset, kind, expected in cases:
        run.set_value(DEBUG + name, int_value=value)
        read = image.byte if kind == "byte" else image.int32
        check(eventually(lambda: read(offset) == expected),
              "%s = %d: the block holds %d: %d" % (name, value, expected, read(offset)))
    check(run.int_value(DEBUG + "McBSP4 Output") == 4, "McBSP4 Output reads 4 after a 5")
    check(image.int32(DSP_BUSY_LOOP) == 66000 and image.int32(CPU_BUSY_LOOP) == 130000,
          "the busy loop's sizes go with its enable")
    for name in ("Enable Busy Loop", "McBSP1 Output", "McBSP4 Output"):
        run.set_value(DEBUG + name, int_value=0)
    check(eventually(lambda: image.byte(BUSY_LOOP_ENABLE) == 0 and image.byte(MCBSP4) == 0),
          "the test outputs are back to normal")


def piano_type_edit(run, patch):
    piano_type = None
    for child in run.digest(patch).child_id:
        for grandchild in run.digest(child).child_id:
            if run.digest(grandchild).name == "Piano Type":
                piano_type = grandchild
    if not check(piano_type is not None, "the piano patch has a \"Piano Type\""):
        return
    check(not run.digest(piano_type).enabled, "\"Piano Type\" starts locked")
    check(run.set_value(DEBUG + "Enable Piano Type Edit", int_value=1) == Result.RESULT_OK,
          "\"Enable Piano Type Edit\" is set")
    check(eventually(lambda: run.digest(piano_type).enabled), "\"Enable Piano Type Edit\" unlocks \"Piano Type\"")
    run.set_value(DEBUG + "Enable Piano Type Edit", int_value=0)
    check(eventually(lambda: not run.digest(piano_type).enabled), "and locks it again")


def main(keltrix, dsp):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-start-up-")
    run = KeltrixRun(keltrix, dsp, folder)
    port = None
    image = None
    try:
        port = eventually(lambda: open_port(run.root), 90)
        if not check(port is not None, "the FIFO port is there") or not check(run.connect(), "keltrix serves"):
            return outcome(folder, run.out_path)
        image = Image(run.root)
        watcher = run.second_client()
        first = build_performance(run, TONEWHEEL_TYPE)
        check(first is not None, "a tonewheel organ performance plays")
        # Each new mixing order of the sounding performance tells the clients
        # which routings close a loop: here none.
        _, notice = watcher.notifications_until(
            lambda m: m.WhichOneof("server_message_type") == "performance_mixer_feedback", 30000)
        check(notice is not None and list(notice.performance_mixer_feedback.feedback_object_id) == [],
              "the clients hear the mixer's feedback notice: %s" % notice)
        watcher.close()
        clock(run, port, image)
        panic(run, port, image)
        # Before the restrikes, whose unmatched note-ons the performance
        # keeps routing by the channel they came in on.
        forced_channel(run, port, image)
        restrike(run, port, image, "tonewheel organ")
        recall_while_sounding(run, port, image)
        if build_performance(run, JEX_TYPE) is not None:
            restrike(run, port, image, "Jex organ")
        second = build_performance(run, TONEWHEEL_TYPE)
        if check(first is not None and second is not None, "two organ performances are stored"):
            panic_during_change(run, port, image, [first[0], second[0]])
        debug_block(run, image)
        piano = build_performance(run, PIANO_TYPE)
        if check(piano is not None, "a piano performance plays"):
            piano_type_edit(run, piano[1])
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        if port is not None:
            port.close()
        if image is not None:
            image.close()
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
