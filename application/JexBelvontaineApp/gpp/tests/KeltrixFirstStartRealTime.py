"""The instrument out of its box on a PC: the factory content made by its
tool, then the real keltrix started by scripts/start-keltrix on an empty data
root, which installs that content through the program's own factory reset
(the "factory-reset" boot mode with the scene write switch held). Every one
of the 16 scenes then sounds its models from a note-on on the USB MIDI pipe
and from a key of the panel stand-in, as the DSP image shows them (voice
models, the note's pitch word), and a note-off releases them; a section
switch changes the sounding model and its LED comes back; a scene chosen,
changed and written survives a restart, which keeps the user's changes.
Demo mode then plays each song with the performance "Demo Song Sounds"
holds for it (imported at the first start, kept over the restart).
Last, bad factory folders: start-up goes on with a message on standard error
and the user's sounds stay.
Prints the figures: content generation, the first start, start-up to the
first answering API call with the content installed.
The sample data (pianos, PCM synthesizer, combo organs) is made by
scripts/make-factory-data in the test's folder, as scripts/run-keltrix makes
it in the data root, unless a made root is given; with "none" the
sample-playing models are not played.
Usage: KeltrixFirstStartRealTime.py KELTRIX DSP_PROGRAM STAND_IN PYTHON_DIR [SAMPLE_DATA_ROOT|none]"""

import mmap
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "../../../.."))
KELTRIX, DSP, STAND_IN, PYTHON_DIR = (os.path.abspath(a) for a in sys.argv[1:5])
SAMPLE_DATA_ARGUMENT = sys.argv[5] if len(sys.argv) > 5 else None
sys.path[:0] = [PYTHON_DIR, os.path.join(SOURCE, "core/API/tests/support"),
                os.path.join(SOURCE, "platform/PanelDeviceStandIn"), os.path.join(HERE, "support"),
                os.path.join(SOURCE, "application/Products/M27350/FactoryContent")]

from run_support import check, eventually, failures, free_port_pair, keltrix_environment, outcome  # noqa: E402
from panel_stand_in import PanelControl, PanelStandIn  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
import make_factory_content as factory  # noqa: E402
from dsp_window import (NUM_PATCHES, PATCH_SIZE, PATCHES, RING_START, RING_WRITE_COUNTER, BLOCK_SIZE,  # noqa: E402
                        active_patch_models, newest_block, voice_count, voices)

START = os.path.join(SOURCE, "scripts/start-keltrix")
MODEL_AREA = 32
# Sample-playing models: checked where their data is found.
SAMPLE_MODELS = {factory.PM1, factory.VLD1, factory.RQ1, factory.JEX, factory.COMPACT}
# Sample-playing models left out of the check, with the reason printed; the
# data that would let them start voices is taken out of the made data, so
# that they start none. Every model is checked today.
LEFT_OUT = {}
# A piano voice's block: its sympathetic-resonance byte.
PIANO_RESONANCE_VOICE = 274
# A written scene takes the scene's name.
WRITTEN_B1 = "JEX Belvontaine Scene B1"
SECTION_SWITCH = {0: 7, 1: 8, 2: 9, 3: 10}
SECTION_LED = {0: "4", 1: "3", 2: "2", 3: "5"}


# The electric piano's patch block holds its amp's effect record: whether an
# effect wrote it, the algorithm (whose type the area's head gives) and
# whether it is on.
EP_AMP_RECORD, EFFECT_TYPES, NUM_ALGORITHMS, EP_AMP_CABINET = 408, 40, 88, 25


def ep_amps(root, model):
    """(effect type, on) of the amp record of each active patch of the
    model's registry index."""
    with open(os.path.join(root, "dev/shm/quorvane-mem-8e300000"), "rb") as f:
        window = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        try:
            head = bytes(window[:RING_START])
            start = RING_START + ((window[RING_WRITE_COUNTER] - 1) % 4) * BLOCK_SIZE
            block = bytes(window[start:start + BLOCK_SIZE])
        finally:
            window.close()
    amps = []
    for slot in range(NUM_PATCHES):
        at = PATCHES + slot * PATCH_SIZE
        activations, kind = struct.unpack_from("<IH", block, at + 4)
        if activations == 0 or kind != model:
            continue
        configured, _, algorithm, _, enabled = struct.unpack_from("<BBHHB", block, at + EP_AMP_RECORD + 8)
        if configured and algorithm < NUM_ALGORITHMS:
            amps.append((struct.unpack_from("<I", head, EFFECT_TYPES + 4 * algorithm)[0], enabled))
    return amps



def increment(note):
    """An oscillator's phase step per sample of the 192 kHz oscillator clock
    for the note's equal-tempered frequency."""
    return round(440.0 * 2.0 ** ((note - 69) / 12.0) * 2 ** 32 / 192000)


# The PCM synthesizer's oscillator words in its voice block: the play
# position in the PCM pool (-1 silent), the played sample's end frame,
# the Q26 play rate, the Q15 left and right levels; the voice amp's level.
PCM_ADDRESS, PCM_LENGTH, PCM_RATE, PCM_LEVELS, PCM_AMP = 48, 60, 68, 80, 156
# The factory synth bank's zones: a sample every two octaves from C2, each
# 48 kHz, its root the zone's middle, the "Strings" samples 0.4 s long (their
# last frame 19199, where their loops end).
SYNTH_ROOTS = ((0, 47, 36), (48, 71, 60), (72, 127, 84))
STRINGS_END = 19199


def pcm_words(voice):
    address, length, rate = (struct.unpack_from("<i", voice, at)[0] for at in (PCM_ADDRESS, PCM_LENGTH, PCM_RATE))
    left, right = struct.unpack_from("<hh", voice, PCM_LEVELS)
    return {"address": address, "length": length, "rate": rate, "levels": (left, right),
            "amp": struct.unpack_from("<h", voice, PCM_AMP)[0]}


def plays_strings(voice, note):
    """The PCM voice plays the factory "Strings" multisample: the sample of
    the note's zone, at the rate that takes its root to the note, heard."""
    words = pcm_words(voice)
    root = [r for low, high, r in SYNTH_ROOTS if low <= note <= high][0]
    rate = 2.0 ** ((note - root) / 12.0) * (1 << 26)
    return words["address"] >= 0 and words["length"] == STRINGS_END and \
        abs(words["rate"] - rate) <= rate * 0.001 and max(words["levels"]) > 0 and words["amp"] > 0


def has_pitch_word(model, voice, note):
    """The voice's block holds the note's pitch word as the model writes it:
    the tonewheel organ its key on the manual (from C3) in the upper half of
    its first word, the analog synthesizer its oscillator's phase step, the
    PCM synthesizer the rate of the factory multisample's sample. The other
    models' words are not read here (true)."""
    area = voice[MODEL_AREA:]
    words = struct.unpack_from("<%di" % (len(area) // 4), area)
    if model == factory.TW3:
        return (words[0] >> 16) == note - 48
    if model == factory.QN1:
        return abs(words[0] - increment(note)) <= 2
    if model == factory.PM1:
        return plays_strings(voice, note)
    return True


class FirstStart:
    """scripts/start-keltrix on a run folder, as run-keltrix starts it."""

    def __init__(self, folder, content, name):
        self.folder = folder
        self.root = os.path.join(folder, "platform-root")
        self.port = free_port_pair()
        self.out_path = os.path.join(os.path.dirname(folder), name + ".out")
        environment = keltrix_environment(self.root, QUORVANE_SERVER_LOCAL_ONLY="1", QUORVANE_SAMPLE_UPLOAD="0",
                                          QUORVANE_RUN_FOLDER=folder, KELTRIX_PROGRAM=KELTRIX,
                                          KELTRIX_DSP_PROGRAM=DSP, KELTRIX_PANEL_STAND_IN=STAND_IN,
                                          KELTRIX_FACTORY_CONTENT=content)
        del environment["QUORVANE_PLATFORM_ROOT"]
        self.started = time.monotonic()
        with open(self.out_path, "w") as out:
            self.process = subprocess.Popen([START, "JexBelvontaineDsp", "hw:0,0", str(self.port)], env=environment,
                                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        self.run = None
        self.answered = None

    def output(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def connect(self):
        from api_client import ApiClient
        if not eventually(lambda: "Initialized CPU Info." in self.output() or self.process.poll() is not None, 90):
            return False
        run = KeltrixRun.__new__(KeltrixRun)
        run.client = ApiClient(self.port)
        run.program = self.process
        self.run = run
        if not eventually(lambda: run.value("|M27350|Panel Mode") is not None, 30):
            return False
        self.answered = time.monotonic() - self.started
        return run.client.wait_for_subscription(30)

    def stop(self):
        if self.run is not None and self.process.poll() is None:
            try:
                self.run.quit(60)
            except Exception:
                pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.run is not None:
            self.run.client.close()
            self.run = None


class MidiPipe:
    def __init__(self, root):
        self.fd = os.open(os.path.join(root, "dev/usb-midi-in"), os.O_WRONLY | os.O_NONBLOCK)

    def send(self, *data):
        os.write(self.fd, bytes(data))


def expected_models(scene, registered, note):
    """The models a note sounds in a scene: its parts whose zone holds the
    note, with the fallbacks the tool took; sample-playing models only where
    their data was found (they registered)."""
    models = set()
    for part in scene["parts"].values():
        if part["model"] not in registered and "fallback" in part:
            part = part["fallback"]
        low, high = part.get("zone", (0, 127))
        if low <= note <= high:
            models.add(part["model"])
    return models


def left_sounding(root, index_to_name):
    """The models of the voices still sounding, a piano's sympathetic
    resonance voices marked."""
    left = []
    for model, voice in voices(newest_block(root)):
        name = index_to_name.get(model, model)
        left.append("%s resonance" % name if name == factory.VLD1 and voice[PIANO_RESONANCE_VOICE] else name)
    return left


def sounding(root):
    """The voice-model indices of the sounding voices."""
    return {model for model, _ in voices(newest_block(root))}


# First notes right after a scene change that started no voice.
lost_first_notes = []
# Notes of the PCM synthesizer played again: their sample was not loaded.
replayed_pcm_notes = []


def play(start, root, stop, note, index_to_name, what, want, first=False):
    check(eventually(lambda: voice_count(newest_block(root)) == 0, 20), "%s: silent before the note" % what)
    start()
    seen = []
    # Played while the chosen scene may still wait for its slot, the first
    # note is its, once it sounds.
    if first and want and not check(eventually(lambda: voice_count(newest_block(root)) > 0, 10),
                                    "%s: the first note after the scene change is not lost" % what):
        lost_first_notes.append(what)

    resonance = []

    def resonating(found=None):
        # The factory piano's string resonance sounds the undamped strings.
        if any(index_to_name.get(m) == factory.VLD1 and v[PIANO_RESONANCE_VOICE]
               for m, v in (found if found is not None else voices(newest_block(root)))):
            resonance[:] = [True]
        return resonance

    def voiced():
        found = voices(newest_block(root))
        models = {index_to_name.get(m, m) for m, _ in found}
        resonating(found)
        seen[:] = [models, all(has_pitch_word(index_to_name.get(m, m), v, note) for m, v in found),
                   [pcm_words(v) for m, v in found if index_to_name.get(m) == factory.PM1]]
        # A voice's words are complete once its attack has begun.
        return want <= models and seen[1]
    # The PCM synthesizer's samples load in the background once its scene is
    # chosen (its patch shows nothing of it in the image): a note that finds
    # its sample not yet loaded starts no voice and is played again.
    for _ in range(2 if factory.PM1 in want else 0):
        if eventually(voiced, 5):
            break
        replayed_pcm_notes.append(what)
        stop()
        eventually(lambda: voice_count(newest_block(root)) == 0, 20)
        start()
    if want:
        check(eventually(voiced, 20), "%s: voices of %s start: %s, voice count %d, active patches %s" % (
            what, sorted(want), seen, voice_count(newest_block(root)), active_patch_models(newest_block(root))))
        check(seen and seen[1], "%s: each voice holds the pitch word of note %d (PCM synth: %s)" % (
            what, note, seen[2] if seen else None))
        if factory.VLD1 in want:
            check(eventually(resonating, 5), "%s: the piano starts sympathetic resonance voices" % what)
    stop()
    check(eventually(lambda: voice_count(newest_block(root)) == 0, 20), "%s: the note-off releases them: left %s" % (
        what, left_sounding(root, index_to_name)))


def current_name(run):
    value = run.value("|Current Performance|Object|Name")
    return value.string_value if value is not None else None


def choose_scene(run, index, name):
    run.set_value("|M27350|Scene Control|Scene Bank", int_value=index // 4)
    run.set_value("|M27350|Scene Control|Scene", int_value=index % 4)
    if eventually(lambda: current_name(run) == name, 30):
        return True
    print("scene %d: %r is current, not %r" % (index, current_name(run), name))
    return False


def all_scenes(start, registered, heard):
    run = start.run
    root = start.root
    scan = os.path.join(root, "sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status")
    check(eventually(lambda: open(scan).read().strip() == "e", 60), "the keybed scan is switched on")
    check(eventually(lambda: current_name(run) == factory.SCENE_TABLE[0]["name"], 60),
          "the start-up scene is current")
    rows = [run.int_value(factory.SCENES % i) for i in range(16)]
    check(all(rows) and len(set(rows)) == 16, "the factory reset filled the 16 scenes: %s" % rows)
    names = {i + 1: n for i, n in enumerate(registered)}
    pipe = MidiPipe(root)
    panel = PanelControl(root)
    try:
        for index, scene in enumerate(factory.SCENE_TABLE):
            name = scene["name"]
            if not check(choose_scene(run, index, name), "scene %d (%s) is chosen" % (index, name)):
                continue
            # The scene sounds once its patches are in the image (the PCM
            # synthesizer's patch has no block there).
            parts = (expected_models(scene, registered, 60) | expected_models(scene, registered, 76)) - {factory.PM1}
            check(eventually(lambda: parts & set(heard) <= {names.get(m) for m in active_patch_models(
                newest_block(root))}, 20), "%s: its patches are active" % name)
            if factory.RQ1 in parts & set(registered):
                ep = registered.index(factory.RQ1) + 1
                # The scene before may still hold its electric piano's patch.
                check(eventually(lambda: set(ep_amps(root, ep)) == {(EP_AMP_CABINET, 1)}, 20),
                      "%s: the electric piano plays through its amp: %s" % (name, ep_amps(root, ep)))
            for note in (60, 76):
                want = expected_models(scene, registered, note) & set(heard)
                play(lambda: pipe.send(0x90, note, 100), root, lambda: pipe.send(0x80, note, 0), note, names,
                     "%s, MIDI note %d" % (name, note), want, first=note == 60)
            want = expected_models(scene, registered, 60) & set(heard)
            play(lambda: panel.act("key on 60 20"), root, lambda: panel.act("key off 60 20"), 60, names,
                 "%s, panel key 60" % name, want)
        section_switch(run, root, panel, pipe, names)
    finally:
        panel.close()
        os.close(pipe.fd)


def section_switch(run, root, panel, pipe, names):
    """In "Organ / Lead" the organ and the lead sound at note 76; the
    key/layer switch alone leaves the lead, and its LED comes back lit while
    the organ's goes dark."""
    index = [s["name"] for s in factory.SCENE_TABLE].index("Organ / Lead")
    if not check(choose_scene(run, index, "Organ / Lead"), "the organ and lead scene is chosen"):
        return
    play(lambda: pipe.send(0x90, 76, 100), root, lambda: pipe.send(0x80, 76, 0), 76, names,
         "organ and lead", {factory.TW3, factory.QN1}, first=True)
    # The first start's import keeps the panel in its own mode, where the
    # section switches do nothing, until it ends.
    check(eventually(lambda: run.int_value("|M27350|Panel Mode") == 0, 120), "the panel plays once the import ends")
    # The new mode's set takes the switches only once built: a press before
    # meets the placeholder. A build's last command asks for knob 4; the
    # playing mode's lights the scene's section LEDs, which Auto Import's
    # leaves dark.
    records = []
    shown = {}

    def playing():
        state = panel.read()
        records.extend(state["records"])
        shown.update(state["panel"]["leds"])
        offs = [i for i, r in enumerate(records) if r["code"] == 8]
        return offs != [] and any(r["code"] == 6 and r["p"][3] == 4 for r in records[offs[-1]:]) and \
            shown.get(SECTION_LED[0], {}).get("state", "off") != "off"
    check(eventually(playing, 30), "the playing mode's set is built: %s" % {k: shown.get(k) for k in SECTION_LED.values()})
    panel.act("switch on %d" % SECTION_SWITCH[3])
    panel.act("switch off %d" % SECTION_SWITCH[3])
    leds = {}

    def lit():
        leds.update(panel.read()["panel"]["leds"])
        return leds.get(SECTION_LED[3], {}).get("state", "off") != "off" and \
            leds.get(SECTION_LED[0], {}).get("state", "off") == "off"
    check(eventually(lit, 20), "the key/layer LED lights and the organ's goes dark: %s" %
          {k: leds.get(k) for k in SECTION_LED.values()})
    pipe.send(0x90, 76, 100)
    found = []

    def lead_only():
        found[:] = [names.get(m, m) for m in sounding(root)]
        return found == [factory.QN1]
    check(eventually(lead_only, 20), "only the lead sounds after the switch: %s" % found)
    pipe.send(0x80, 76, 0)
    check(eventually(lambda: voice_count(newest_block(root)) == 0, 20), "the lead's note-off releases it")


DEMO = "|M27350|Demo Song"


def demo_rows(run):
    return [run.int_value(factory.DEMO_SOUNDS % i) for i in range(len(factory.DEMO_SONG_TABLE))]


def demo_songs(start, registered, heard):
    """Demo mode after the first start: each song played selects the
    performance "Demo Song Sounds" holds for it, which sounds the song's
    notes on its models; stopping brings back the performance current
    before. The rows are returned."""
    run = start.run
    root = start.root
    rows = demo_rows(run)
    check(all(rows) and len(set(rows)) == len(rows), "the first start filled \"Demo Song Sounds\": %s" % rows)
    before = run.int_value("|Current Performance|Select")
    names = {i + 1: n for i, n in enumerate(registered)}
    check(run.set_value(DEMO + "|Playing", int_value=1, user=True) == 0, "the demo starts")
    for index, song in enumerate(factory.DEMO_SONG_TABLE):
        if index > 0:
            # The number is enabled once the first song's performance is current.
            check(eventually(lambda: run.set_value(DEMO + "|Demo Song Number", int_value=index + 1, user=True) == 0
                             and run.int_value(DEMO + "|Demo Song Number") == index + 1, 30),
                  "song %d is chosen" % (index + 1))
        check(eventually(lambda: run.int_value("|Current Performance|Select") == rows[index] and
                         current_name(run) == song["name"], 30),
              "song %d selects its stored performance %s (row %d): row %s, %r" % (
                  index + 1, song["name"], rows[index], run.int_value("|Current Performance|Select"),
                  current_name(run)))
        want = expected_models(song, registered, 60) & set(heard)
        found = []

        def its_voices():
            found[:] = sorted({names.get(m, m) for m in sounding(root)})
            return set(found) == want
        if want:
            check(eventually(its_voices, 30), "song %d plays on %s: %s" % (index + 1, sorted(want), found))
    check(run.set_value(DEMO + "|Playing", int_value=0, user=True) == 0, "the demo stops")
    check(eventually(lambda: run.int_value("|Current Performance|Select") == before and
                     run.int_value(DEMO + "|Playing") == 0 and voice_count(newest_block(root)) == 0, 30),
          "after the demo the performance before it is current again and all is silent")
    player = os.path.join(root, "usr/bin/aplaymidi")
    check(eventually(lambda: subprocess.run(["pgrep", "-f", player], capture_output=True).returncode != 0, 30),
          "the demo player is gone")
    return rows


def user_scene(run):
    """Scene B1 chosen, its octave changed and written back into B1."""
    check(choose_scene(run, 4, factory.SCENE_TABLE[4]["name"]), "scene B1 is chosen")
    run.set_value("|M27350|Scene Control|Octave", int_value=1, user=True)
    check(eventually(lambda: run.int_value("|Current Performance|Object|Octave Shift") == 1, 20),
          "the octave reaches the performance")
    run.set_value("|M27350|Scene Control|Write Position|Bank", int_value=1)
    run.set_value("|M27350|Scene Control|Write Position|Number", int_value=0)
    run.set_value("|M27350|Scene Control|Trigger Writing", int_value=1)
    check(eventually(lambda: run.int_value("|M27350|Scene Control|Trigger Writing") == 0 and
                     run.int_value("|M27350|Scene Control|Scene Edited") == 0, 30), "scene B1 is written")


def main():
    global SAMPLE_DATA
    top = tempfile.mkdtemp(prefix="quorvane-first-start-")
    content = os.path.join(top, "FACTORY")
    began = time.monotonic()
    SAMPLE_DATA = None
    if SAMPLE_DATA_ARGUMENT is None:
        SAMPLE_DATA = os.path.join(top, "sample-data")
        data = subprocess.run([sys.executable, os.path.join(SOURCE, "scripts/make-factory-data"), SAMPLE_DATA],
                              capture_output=True, text=True)
        if not check(data.returncode == 0, "the sample data is made: %s" % data.stderr[-3000:]):
            return outcome(top)
        for model, (why, path) in sorted(LEFT_OUT.items()):
            print("note: the %s model is not checked: %s" % (model, why))
            if path is not None and os.path.isdir(os.path.join(SAMPLE_DATA, path)):
                shutil.rmtree(os.path.join(SAMPLE_DATA, path))
            elif path is not None:
                os.remove(os.path.join(SAMPLE_DATA, path))
    elif SAMPLE_DATA_ARGUMENT != "none":
        SAMPLE_DATA = os.path.abspath(SAMPLE_DATA_ARGUMENT)
    sample_data_made = time.monotonic() - began
    tool = [sys.executable, os.path.join(SOURCE, "application/Products/M27350/FactoryContent/make_factory_content.py"),
            KELTRIX, DSP, PYTHON_DIR, content] + ([SAMPLE_DATA] if SAMPLE_DATA else [])
    made = subprocess.run(tool, capture_output=True, text=True)
    generation = time.monotonic() - began
    check(made.returncode == 0 and os.path.isfile(os.path.join(content, "FactoryScenes.SCE")),
          "the tool makes the factory content: %s" % made.stderr[-3000:])
    registered = [m for m in factory.MODEL_ORDER
                  if "the %s voice model is not registered" % m not in made.stderr]
    # Without sample data a sample-playing model registers but plays nothing.
    heard = [m for m in registered if (SAMPLE_DATA or m not in SAMPLE_MODELS) and
             not (SAMPLE_DATA_ARGUMENT is None and m in LEFT_OUT)]
    starts = []
    try:
        folder = os.path.join(top, "run")
        rows = None
        # The demo player, as scripts/run-keltrix links it.
        os.makedirs(os.path.join(folder, "platform-root/usr/bin"))
        os.symlink(os.path.join(SOURCE, "platform/DemoPlayer/aplaymidi"),
                   os.path.join(folder, "platform-root/usr/bin/aplaymidi"))
        if SAMPLE_DATA:
            # As scripts/run-keltrix makes it in the data root.
            shutil.copytree(SAMPLE_DATA, os.path.join(folder, "FileSystem"), symlinks=True)
        first = FirstStart(folder, content, "first")
        starts.append(first)
        if check(first.connect(), "the first start serves"):
            first_start = time.monotonic() - first.started
            check("Factory reset not done" not in first.output(), "the factory reset ran")
            all_scenes(first, registered, heard)
            user_scene(first.run)
            # The demo songs come with the sample data.
            rows = demo_songs(first, registered, heard) if SAMPLE_DATA else None
            print("first notes lost right after a scene change: %d %s"
                  % (len(lost_first_notes), lost_first_notes))
            print("PCM synthesizer notes played again while its samples loaded: %d %s"
                  % (len(replayed_pcm_notes), replayed_pcm_notes))
            print("figures: sample data %.1f s, content generation %.1f s, first start to its first answer %.2f s "
                  "(together %.1f s)" % (sample_data_made, generation - sample_data_made, first.answered,
                                         generation + first_start))
        first.stop()
        check(os.path.isfile(os.path.join(folder, "platform-root/proc/cmdline")) is False,
              "the boot line is put back after the first start")

        second = FirstStart(folder, content, "second")
        starts.append(second)
        if check(second.connect(), "the second start serves"):
            print("figures: start-up to the first answering API call with the content installed %.2f s"
                  % second.answered)
            run = second.run
            # The start-up scene is the one current at the end of the last run.
            check(eventually(lambda: current_name(run) == WRITTEN_B1, 60), "the written scene is the start-up scene")
            check(choose_scene(run, 9, factory.SCENE_TABLE[9]["name"]) and choose_scene(run, 4, WRITTEN_B1),
                  "scene B1 is chosen again")
            check(eventually(lambda: run.int_value("|Current Performance|Object|Octave Shift") == 1, 20),
                  "the written octave survived the restart")
            check(run.int_value("|Current Performance|Select") == run.int_value(factory.SCENES % 4),
                  "B1 is the stored scene")
            check(rows is None or demo_rows(run) == rows,
                  "\"Demo Song Sounds\" survived the restart: %s" % demo_rows(run))
        second.stop()
        bad_factory_folders(top, folder, content, starts)
    finally:
        for start in starts:
            start.stop()
        if failures:
            for start in starts:
                print("==== %s\n%s" % (start.out_path, start.output()[-20000:]))
    return outcome(top)


def bad_factory_folders(top, folder, content, starts):
    """A reset asked for with the switch held over a damaged or missing
    factory folder: start-up goes on, says why on standard error, and the
    user's written scene stays."""
    data_root = os.path.join(folder, "FileSystem")
    factory_folder = os.path.join(data_root, "M27350", "FACTORY")
    root = os.path.join(folder, "platform-root")
    cases = [("damaged scene file", lambda: open(os.path.join(factory_folder, "FactoryScenes.SCE"), "r+b").truncate(300)),
             ("missing folder", lambda: shutil.rmtree(factory_folder))]
    for name, damage in cases:
        panel = PanelStandIn(STAND_IN, root)
        run = None
        try:
            with open(os.path.join(root, "proc", "cmdline"), "w") as f:
                f.write("console=ttyS2,115200 factory-reset\n")
            panel.do("switch on 30")
            if os.path.isdir(factory_folder):
                damage()
            else:
                damage = None
            run = KeltrixRun(KELTRIX, DSP, folder, name.replace(" ", "-"))
            starts.append(_Finished(run))
            if check(run.connect(), "%s: start-up goes on" % name):
                check(eventually(lambda: "Factory reset not done" in run.output(), 30),
                      "%s: the reason is on standard error" % name)
                check(eventually(lambda: current_name(run) == WRITTEN_B1, 60), "%s: the start-up scene stays" % name)
                check(choose_scene(run, 9, factory.SCENE_TABLE[9]["name"]) and choose_scene(run, 4, WRITTEN_B1),
                      "%s: scene B1 is there" % name)
                check(eventually(lambda: run.int_value("|Current Performance|Object|Octave Shift") == 1, 20),
                      "%s: the user's written scene stays" % name)
                check(run.quit() == 0, "%s: ends after Quit" % name)
        finally:
            if run is not None:
                run.stop()
            panel.stop()
            os.remove(os.path.join(root, "proc", "cmdline"))
        # The next case starts from a whole folder again.
        os.makedirs(factory_folder, exist_ok=True)
        for entry in os.listdir(content):
            shutil.copyfile(os.path.join(content, entry), os.path.join(factory_folder, entry))


class _Finished:
    """A KeltrixRun in the list of starts whose output is printed on failure."""

    def __init__(self, run):
        self.run_object = run
        self.out_path = run.out_path

    def output(self):
        return self.run_object.output()

    def stop(self):
        self.run_object.stop()


if __name__ == "__main__":
    sys.exit(main())
