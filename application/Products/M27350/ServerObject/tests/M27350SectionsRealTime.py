"""The front-panel sections of the real keltrix, driven over RPC as a remote
client would, on a stored performance of the product's track layout:
the acoustic piano's variation loads its stored program into its track as
one undoable copy, and undo brings the first program back; the organ's
drawbar moves the tonewheel patch's drawbar as one undo entry and mirrors a
patch edit to a second client; the delay's effect type loads its preset
from the product folder into the delay track, seen in the DSP's ring blocks,
muting the track while it loads.
Usage: M27350SectionsRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR PROTOC"""

import mmap
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, os.path.join(HERE, "../../../../JexBelvontaineApp/gpp/tests/support"))
sys.path.insert(0, os.path.join(HERE, "../../../../../core/API/tests/support"))

from keltrix_run import KeltrixRun  # noqa: E402
from run_support import check, eventually, outcome  # noqa: E402

PRODUCT_SOURCE = os.path.join(HERE, "../..")
SCHEMA_ROOTS = ["-I", os.path.join(HERE, "../../../../../core"), "-I", PRODUCT_SOURCE]
# The delay's type 2, "TAPE": a tape echo, then a chorus.
TAPE_PRESET = ('aux_track { effect_rack { effect { name: "Tape" tape_echo_effect { } } '
               'effect { name: "Tape Chorus" chorus_effect { } } } }')
TAPE_ECHO_TYPE = 76
# The shared window: the effect type table from word 10 (registry index n at
# word 10 + n), then the ring of four AudioRateParams blocks.
EFFECT_TYPE_TABLE, NUM_EFFECT_TYPES = 10, 86
RING_WRITE_COUNTER, RING_START, BLOCK_SIZE = 392, 400, 85464
MIXER_CHANNELS, CHANNEL_SIZE, NUM_CHANNELS = 70144, 156, 16
EFFECT_SLOTS, SLOT_SIZE = 72640, 328
# Tracks 0 to 3 the instrument sections', 4 to 7 the aux sections'.
TRACK_LAYOUT = [1, 1, 1, 1, 2, 2, 2, 2]
# The tonewheel organ's registry index in keltrix (0 is "Off").
TONEWHEEL_INDEX = 5
TRACKS = "|Current Performance|Object|Tracks|"


def program_path(track):
    return TRACKS + "%d|Object|Program" % track


def copied_row(run, track):
    return run.digest(program_path(track)).copied_from_database_row_id


def copied_row_published(client, object_id, row, timeout_ms=30000):
    """Whether the client hears the object's copied-from row become `row`."""
    _, heard = client.notifications_until(
        lambda m: m.WhichOneof("server_message_type") == "object_database_id_changed" and
        m.object_id == object_id and m.object_database_id_changed.copied_from_row_id == row, timeout_ms)
    return heard is not None


def store_program(run, track, name):
    """The track's program stored under a name; its row."""
    run.set_value(program_path(track) + "|Name", string_value=name)
    return run.write_to_database(program_path(track))


def acoustic_piano_variations(run):
    section = "|M27350|Acoustic Piano"
    # Two programs stored from another track, so that the piano's track
    # starts with a program of neither.
    first = store_program(run, 3, "Grand One")
    second = store_program(run, 3, "Grand Two")
    if not check(first > 0 and second > first, "two programs stored: %d %d" % (first, second)):
        return
    items = section + "|Variations|0|Items"
    for item, row in zip(run.create_children(items, 2), (first, second)):
        run.set_value(item, int_64_value=row)
    check([run.int_value(i) for i in run.digest(items).child_id] == [first, second],
          "\"GRAND\" lists both programs")

    # The first, copied in without an undo entry, is the program to go back to.
    check(run.copy_from_database(program_path(2), first), "the first program is copied to track 2")
    check(eventually(lambda: copied_row(run, 2) == first, 30), "the first program reaches track 2: row %d" %
          copied_row(run, 2))
    check(eventually(lambda: run.int_value(section + "|Variation Number") == 0, 30), "the section shows 0")
    manager = run.digest(program_path(2)).undo_manager_id
    check(manager > 0 and run.begin_transaction(manager, "variation"), "the track's undo history")

    container = run.object_id(program_path(2))
    run.client.drain_notifications()
    written = time.monotonic()
    check(run.set_value(section + "|Preset Variation", user=True, int_value=1) == 0, "variation 1 written")
    loaded = eventually(lambda: copied_row(run, 2) == second, 30)
    settled = time.monotonic() - written
    check(loaded, "the second program is track 2's, its copied-from row read back: %d" % copied_row(run, 2))
    check(settled >= 0.1, "the copy waits for the selection to settle: %.3f s" % settled)
    check(run.value(program_path(2) + "|Name").string_value == "Grand Two", "track 2 holds \"Grand Two\"")
    # A client that follows the notices, as the API's proxies do, learns it too.
    check(copied_row_published(run.client, container, second),
          "the track's program announces its copied-from row %d" % second)
    check(eventually(lambda: run.int_value(section + "|Variation Number") == 1 and
                     run.value(section + "|Variation Name").string_value == "Grand Two", 30),
          "the section shows variation 1 by name")
    # The section's recall 300 ms after the change keeps what the track holds.
    time.sleep(0.6)
    check(copied_row(run, 2) == second and run.int_value(section + "|Variation Number") == 1,
          "the recall after the change finds the program in the list")

    # One entry: one undo brings the first back, and nothing of the copy remains.
    check(run.undo(manager), "the copy is undone")
    check(eventually(lambda: copied_row(run, 2) == first, 30), "undo brings the first program back: row %d" %
          copied_row(run, 2))
    check(copied_row_published(run.client, container, first), "and announces row %d again" % first)
    check(eventually(lambda: run.int_value(section + "|Preset Variation") == 0 and
                     run.int_value(section + "|Variation Number") == 0, 30),
          "the section shows variation 0: %s %s" % (run.int_value(section + "|Preset Variation"),
                                                   run.int_value(section + "|Variation Number")))
    check(run.value(program_path(2) + "|Name").string_value == "Grand One", "track 2 holds \"Grand One\" again")
    status = run.undo_status(manager)
    check(status.can_redo and not status.can_undo, "the copy was the one entry: %s" % status)


def value_published(client, object_id, expected, timeout_ms=30000):
    """Whether the client hears the object's value become `expected`."""
    _, heard = client.notifications_until(
        lambda m: m.WhichOneof("server_message_type") == "object_value_changed" and m.object_id == object_id and
        m.object_value_changed.value.int_value == expected, timeout_ms)
    return heard is not None


def organ_drawbar(run):
    section = "|M27350|Organ"
    patches = program_path(0) + "|Patches"
    run.create_children(patches, 1)
    check(run.set_value(patches + "|0|Type", int_value=TONEWHEEL_INDEX) == 0, "track 0 plays the tonewheel organ")
    eight_foot = patches + "|0|Object|Oscillator|Upper Drawbars|Drawbar Sets|0|8'"
    drawbar = section + "|Drawbar 3"
    # Bound once the section has found the patch: type 0, the drawbar enabled.
    check(eventually(lambda: run.int_value(section + "|Type") == 0 and run.digest(drawbar).enabled, 30),
          "the organ section binds the tonewheel patch")
    before = run.int_value(eight_foot)
    check(before is not None and run.int_value(drawbar) == before * 100 // 8,
          "Drawbar 3 mirrors the upper 8' drawbar: %s %s" % (run.int_value(drawbar), before))

    manager = run.digest(program_path(0)).undo_manager_id
    check(run.begin_transaction(manager, "drawbar"), "a transaction for the panel edit")
    check(run.set_value(drawbar, user=True, int_value=50) == 0, "Drawbar 3 written")
    check(eventually(lambda: run.int_value(eight_foot) == 4, 30), "the patch's 8' drawbar moves to 4: %s" %
          run.int_value(eight_foot))
    status = run.undo_status(manager)
    check(status.can_undo and not status.can_redo, "the edit is in the history: %s" % status)
    check(run.undo(manager), "the edit is undone")
    check(eventually(lambda: run.int_value(eight_foot) == before, 30), "undo puts 8' back at %d: %s" %
          (before, run.int_value(eight_foot)))
    check(not run.undo_status(manager).can_undo, "the edit was one entry")
    check(eventually(lambda: run.int_value(drawbar) == before * 100 // 8, 30), "Drawbar 3 follows the undo")

    # An edit of the patch elsewhere reaches a second client through the section.
    other = run.second_client()
    try:
        other.drain_notifications()
        check(run.set_value(eight_foot, int_value=2) == 0, "the patch's 8' drawbar edited")
        check(value_published(other, run.object_id(drawbar), 25),
              "the second client sees Drawbar 3 mirror the edit as 25")
    finally:
        other.close()


def write_preset(protoc, folder, name, text):
    text_file = os.path.join(folder, name + ".txt")
    with open(text_file, "w") as f:
        f.write(text)
    made = subprocess.run([sys.executable, os.path.join(HERE, "make_section_preset.py"), protoc,
                           os.path.join(folder, name), "Track", text_file] + SCHEMA_ROOTS)
    os.remove(text_file)
    return made.returncode == 0


class SharedWindow:
    """The DSP's shared memory as the DSP reads it."""

    def __init__(self, root):
        with open(os.path.join(root, "dev/shm/quorvane-mem-8e300000"), "rb") as f:
            self.window = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)

    def close(self):
        self.window.close()

    def registry_index(self, algorithm_type):
        for index in range(1, NUM_EFFECT_TYPES):
            if struct.unpack_from("<I", self.window, 4 * (EFFECT_TYPE_TABLE + index))[0] == algorithm_type:
                return index
        return None

    def newest_block(self):
        start = RING_START + ((self.window[RING_WRITE_COUNTER] - 1) % 4) * BLOCK_SIZE
        return bytes(self.window[start:start + BLOCK_SIZE])


def insert_slots(block):
    """Each active mixer channel's insert slot numbers."""
    channels = []
    for channel in range(NUM_CHANNELS):
        at = MIXER_CHANNELS + channel * CHANNEL_SIZE
        if block[at + 8]:
            channels.append([slot for slot in struct.unpack_from("<4b", block, at + 12) if slot >= 0])
    return channels


def slot_algorithm(block, slot):
    """A configured slot record's algorithm index, else None."""
    at = EFFECT_SLOTS + slot * SLOT_SIZE
    configured = block[at + 8]
    return struct.unpack_from("<H", block, at + 10)[0] if configured else None


def delay_preset(run):
    track = TRACKS + "5|Object"
    inserts = track + "|Effect Rack|Insert Effects"
    check(len(run.create_children(inserts, 4)) == 4, "the delay track gets four insert slots")
    window = SharedWindow(run.root)
    try:
        tape_echo = window.registry_index(TAPE_ECHO_TYPE)
        check(tape_echo is not None, "the DSP's type table lists the tape echo")

        def delay_channel_first_slot():
            # The only channel with four inserts is the delay track's.
            firsts = [slots[0] for slots in insert_slots(window.newest_block()) if len(slots) == 4]
            return firsts[0] if len(firsts) == 1 else None
        first = eventually(lambda: delay_channel_first_slot() is not None, 30) and delay_channel_first_slot()
        if not check(first is not None, "the delay track's channel holds four slots"):
            return
        check(slot_algorithm(window.newest_block(), first) in (None, 0), "the first slot starts bypassed")

        mute = run.object_id(track + "|Mute")
        run.client.drain_notifications()
        check(run.set_value("|M27350|Delay|Effect Type", user=True, int_value=2) == 0, "delay type 2 written")
        check(eventually(lambda: slot_algorithm(window.newest_block(), first) == tape_echo, 30),
              "the first slot record carries the tape echo's index %s: %s" %
              (tape_echo, slot_algorithm(window.newest_block(), first)))
        check(run.int_value(inserts + "|0|Type") == tape_echo and
              run.value(inserts + "|0|Name").string_value == "Tape", "the preset's first effect is slot 0's")
        check(value_published(run.client, mute, 1), "the subscriber sees Mute go 1")
        check(value_published(run.client, mute, 0), "then 0, once the preset has loaded")
        check(run.int_value(track + "|Mute") == 0, "the delay track plays again")
    finally:
        window.close()


def main(keltrix, dsp, protoc):
    folder = tempfile.mkdtemp(prefix="quorvane-m27350-sections-")
    product = os.path.join(folder, "FileSystem", "M27350")
    os.makedirs(product)
    if not check(write_preset(protoc, product, "TAPE.track", TAPE_PRESET), "the TAPE preset is written"):
        return 1
    run = KeltrixRun(keltrix, dsp, folder)
    try:
        if check(run.connect(), "keltrix starts and serves"):
            row = run.new_performance(TRACK_LAYOUT)
            if check(row > 0, "a performance of eight tracks is stored and selected"):
                acoustic_piano_variations(run)
                organ_drawbar(run)
                delay_preset(run)
            check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[4]))
