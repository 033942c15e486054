"""The whole instrument on a PC: the real keltrix with the DSP, panel and
FIFO MIDI stand-ins, two runs on one data root. The first answers the
identity request, builds over RPC a performance whose first track plays the
tonewheel organ, stores and selects it, and quits; the second starts with
it, switches the keybed scan on, and the keybed and the FIFO port each start
and release a voice of that organ, as seen in the DSP's ring blocks. Then
"factory-reset" starts: with the scene write switch released or no panel at
all start-up goes on untouched, with it held the first run's files in FACTORY
(beside the factory scenes) come back but the keyboard type stays.
Last, with the factory sample data made in a folder of its own, the
sample-playing pianos, each in a performance built over RPC: a note on the
FIFO port sounds a voice of the model; after its note-off the voice plays its
release (the electric piano's frames move on with its key up, the acoustic
piano's level falls, its mechanical noise plays and, from the level the DSP
reported while the key was held, its note-release sample starts and plays
out) and ends.
Usage: KeltrixPlayRealTime.py KELTRIX DSP_PROGRAM STAND_IN PYTHON_DIR PROTOC SCHEMA_ROOTS..."""

import base64
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[4])
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))
sys.path.insert(0, os.path.join(HERE, "../../../../platform/PanelDeviceStandIn"))
sys.path.insert(0, os.path.join(HERE, "support"))

from run_support import check, eventually, failures, make_platform_root, outcome  # noqa: E402
from panel_stand_in import PanelStandIn  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402
from dsp_window import NUM_VOICES, TICK, active_patch_models, newest, newest_block, voice_count, voices  # noqa: E402
from API.Message import ObjectMessages_pb2 as Objects  # noqa: E402
from API.Message import ObjectPath_pb2 as ObjectPath  # noqa: E402
from API.Message import ParameterDescriptorMessages_pb2 as Descriptors  # noqa: E402
from API.Message import QueryResult_pb2 as Result  # noqa: E402
from Parameter import Value_pb2 as ValueMessages  # noqa: E402

PROTOC = sys.argv[5]
FACTORY_TOOL = os.path.join(HERE, "../../../Products/M27350/FactoryContent/make_factory_content.py")
SAMPLE_DATA_TOOL = os.path.join(HERE, "../../../../scripts/make-factory-data")
SCHEMA_ROOTS = sys.argv[6:]

# The tonewheel organ's registry index (0 is "Off").
TONEWHEEL_INDEX = 5
# The sample-playing pianos by their model names, and what their voice
# blocks say of the release: the electric piano's note-on byte and its
# harmonic player A's frame index and fraction (Q31); the acoustic piano's
# key-released, mechanical-noise playing and current level words.
ELECTRIC_PIANO, ACOUSTIC_PIANO = "RQ-1 LHT Electric Piano", "VLD-2 Premium Piano"
EP_NOTE_ON, EP_FRAME, EP_FADE = 32, 32 + 12 + 8, 124
PIANO_KEY_RELEASED, PIANO_MECHANICAL_NOISE, PIANO_LEVEL, PIANO_FADE = 275, 278, 282, 260
# The note-release player: its playing byte, and its sample address (-1
# silent) and level word in its oscillator block.
PIANO_NOTE_RELEASE, PIANO_NOTE_RELEASE_ADDRESS, PIANO_NOTE_RELEASE_LEVEL = 279, 144 + 16, 144 + 48
# The DSP's status blocks, double-buffered, and each voice's record in them:
# the stamp of the voice block it rendered and its 16 level words.
STATUS_WRITE_COUNTER, STATUS_BLOCKS, STATUS_BLOCK = 744, 752, 15504
VOICE_STATUS, VOICE_LEVELS = 64, 12
PIANO_PATCH = "|Current Performance|Object|Tracks|0|Object|Program|Patches|0"
PERFORMANCE_UUID = bytes(range(0x40, 0x50))


class Run(KeltrixRun):
    """One keltrix run in the shared folder, its server bound to every
    interface, with its RPC client; objects reached by path or id."""

    def __init__(self, keltrix, dsp, folder, name):
        super().__init__(keltrix, dsp, folder, name, environment={"QUORVANE_SERVER_LOCAL_ONLY": "0"})

    def call(self, method, request, response):
        return self.client.call("ObjectService", method, request, response, timeout_ms=20000)

    def digest(self, path=None, object_id=None):
        where = ObjectPath.ObjectPath(path=path) if path is not None else ObjectPath.ObjectPath(id=object_id)
        return self.call("GetDigest", Objects.GetDigestRequest(object_path=where), Objects.GetDigestResponse)

    def child(self, object_id, name):
        for child in self.digest(object_id=object_id).child_id:
            if self.digest(object_id=child).name == name:
                return child
        raise KeyError(name)

    def set_value(self, object_id, **value):
        request = Objects.SetValueRequest(object_path=ObjectPath.ObjectPath(id=object_id),
                                          value=ValueMessages.Value(**value),
                                          change_type=Objects.OBJECT_CHANGED_INTERNALLY,
                                          wait_for_asynchronous_change=True)
        return self.call("SetValue", request, Objects.SetValueResponse).result

    def create_child(self, object_id):
        request = Objects.CreateChildRequest(object_path=ObjectPath.ObjectPath(id=object_id),
                                             change_type=Objects.OBJECT_CHANGED_INTERNALLY, start_index=0,
                                             num_objects=1)
        answer = self.call("CreateChildObject", request, Objects.CreateChildResponse)
        return answer.child_object_id[0] if answer.child_object_id else None

    def value(self, path):
        answer = self.call("GetValue", Objects.GetValueRequest(object_path=ObjectPath.ObjectPath(path=path)),
                           Objects.GetValueResponse)
        return answer.value if answer.result == Result.RESULT_OK else None

    def exists(self, path):
        answer = self.call("GetID", Objects.GetIDRequest(object_path=path), Objects.GetIDResponse)
        return answer.result == Result.RESULT_OK


class MidiPort:
    """The user's side of the FIFO raw-MIDI port."""

    def __init__(self, root):
        self.send_fd = os.open(os.path.join(root, "dev/usb-midi-in"), os.O_WRONLY | os.O_NONBLOCK)
        self.receive_fd = os.open(os.path.join(root, "dev/usb-midi-out"), os.O_RDONLY | os.O_NONBLOCK)
        self.received = b""

    def send(self, data):
        return os.write(self.send_fd, bytes(data)) == len(data)

    def receive(self):
        """What arrived, without the MIDI clock, which runs between and
        inside messages."""
        try:
            while True:
                piece = os.read(self.receive_fd, 256)
                if not piece:
                    break
                self.received += piece.replace(b"\xf8", b"")
        except BlockingIOError:
            pass
        return self.received

    def close(self):
        os.close(self.send_fd)
        os.close(self.receive_fd)


def open_port(root):
    try:
        return MidiPort(root)
    except OSError:
        return None


def plays_and_releases(root, start, stop, source):
    """A note started by `start` sounds on the organ until `stop` releases it."""
    check(voice_count(newest_block(root)) == 0, "%s: silent before the note" % source)
    start()
    block = eventually(lambda: (lambda b: b if voice_count(b) > 0 else None)(newest_block(root)))
    if not check(block is not None, "%s: a voice starts" % source):
        return
    models = active_patch_models(block)
    check(models != [] and all(model == TONEWHEEL_INDEX for model in models),
          "%s: the voice's patch block is the tonewheel organ's: %s" % (source, models))
    stop()
    check(eventually(lambda: voice_count(newest_block(root)) == 0), "%s: note-off releases the voice" % source)


def model_voices(block, model):
    """The voice blocks of a registry index, as the DSP walks them."""
    return [voice for index, voice in voices(block) if index == model]


def block_tick(block):
    return struct.unpack_from("<I", block, TICK)[0]


def ep_frame(voice):
    """Where the electric piano's harmonic player A is in its frame list."""
    index, fraction = struct.unpack_from("<II", voice, EP_FRAME)
    return index * 2 ** 31 + fraction


def newest_status(root):
    """The status block the DSP wrote last."""
    return newest(root, "dev/shm/quorvane-mem-8e4e0000", STATUS_WRITE_COUNTER, STATUS_BLOCKS, STATUS_BLOCK, 2)


def reported_level(status, voice):
    """The largest level word the DSP reports for the voice block's stamp,
    None when it reports none for it."""
    stamp = voice[8:16]
    for v in range(NUM_VOICES):
        record = status[v * VOICE_STATUS:(v + 1) * VOICE_STATUS]
        if record[:8] == stamp:
            return max(struct.unpack_from("<16H", record, VOICE_LEVELS))
    return None


def piano_level(voice):
    return struct.unpack_from("<h", voice, PIANO_LEVEL)[0]


def fade_level(voice, offset):
    return struct.unpack_from("<h", voice, offset)[0]


def piano_type_row(data_root, uuid_text):
    """The sound database's row of the piano type the sample data's
    import stored, 0 before it is there."""
    path = os.path.join(data_root, "Internal", "Database", "quorvane.db")
    if not uuid_text or not os.path.isfile(path):
        return 0
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        form = base64.b64encode(uuid.UUID(uuid_text).bytes).decode()
        found = db.execute("SELECT ID FROM SoundDatabase WHERE UUID = ?", (form,)).fetchone()
    return found[0] if found else 0


def registered_models(run):
    """The voice models a program patch's "Type" offers, by registry index."""
    where = ObjectPath.ObjectPath(path=PIANO_PATCH + "|Type")
    descriptor = run.call("GetParameterDescriptor", Objects.GetParameterDescriptorRequest(object_path=where),
                          Objects.GetParameterDescriptorResponse).value_descriptor_id
    digest = run.call("GetDigest", Descriptors.GetParameterDescriptorDigestRequest(value_descriptor_id=descriptor),
                      Descriptors.GetParameterDescriptorDigestResponse, service="ParameterDescriptorService")
    return list(digest.string_list_value)


def releases_to_the_end(root, port, model, name, note):
    """The note sounds voices of the model; after its note-off (release
    velocity 64) they play their release and end. The snapshots of the
    model's voices seen from the note-off on, None when no voice started."""
    check(eventually(lambda: voice_count(newest_block(root)) == 0), "%s: silent before the note" % name)
    voices = None
    # The model's data loads in the background once its patch is active: a
    # note before that finds none and starts no voice.
    for _ in range(3):
        port.send([0x90, note, 0x64])
        voices = eventually(lambda: model_voices(newest_block(root), model), 10)
        if voices:
            break
        port.send([0x80, note, 0x40])
    if not check(voices, "%s: the note starts a voice" % name):
        return None
    # Held for 200 DSP ticks, then let go.
    pressed = block_tick(newest_block(root))
    eventually(lambda: block_tick(newest_block(root)) - pressed >= 200, 10)
    held = model_voices(newest_block(root), model) or voices
    levels = [reported_level(newest_status(root), v) for v in held]
    port.send([0x80, note, 0x40])
    seen = [held]
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        block = newest_block(root)
        seen.append(model_voices(block, model))
        if voice_count(block) == 0:
            break
        time.sleep(0.005)
    check(voice_count(newest_block(root)) == 0, "%s: its voices end after the note-off: %s" % (
        name, [v.hex() for v in seen[-1]]))
    return seen, levels


def sample_pianos_run(keltrix, dsp, runs):
    """Both pianos, in a folder with the factory sample data."""
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-play-pianos-")
    data_root = os.path.join(folder, "FileSystem")
    made = subprocess.run([sys.executable, SAMPLE_DATA_TOOL, data_root, "--only", "wavemotion,banks,sounds"],
                          capture_output=True, text=True, timeout=300)
    check(made.returncode == 0, "the sample data is made: %s" % made.stderr[-2000:])
    listed = subprocess.run([sys.executable, SAMPLE_DATA_TOOL, data_root, "--manifest"], capture_output=True,
                            text=True, timeout=60)
    piano_type = json.loads(listed.stdout).get("piano_types", {}).get("Factory Grand") \
        if listed.returncode == 0 else None
    check(piano_type, "the sample data names its piano type: %s" % listed.stderr[-2000:])
    run = KeltrixRun(keltrix, dsp, folder, "pianos")
    runs.append(run)
    port = None
    try:
        if not check(run.connect(), "the pianos' run starts and serves"):
            return folder
        port = eventually(lambda: open_port(run.root), 90)
        check(run.new_performance([1]) != 0, "a performance of one instrument track is current")
        program = run.child("|Current Performance|Object|Tracks|0|Object", "Program")
        run.create_children(run.child(program, "Patches"), 1, 0)
        if not check(port and eventually(lambda: run.object_id(PIANO_PATCH) is not None, 30),
                     "the FIFO port is there and the track's program has a patch"):
            return folder
        registered = registered_models(run)
        for name in (ACOUSTIC_PIANO, ELECTRIC_PIANO):
            if not check(name in registered, "the %s registers: %s" % (name, registered)):
                continue
            model = registered.index(name)
            check(run.set_value(PIANO_PATCH + "|Type", int_value=model) == Result.RESULT_OK,
                  "the patch plays the %s" % name)
            if name == ACOUSTIC_PIANO:
                row = eventually(lambda: piano_type_row(run.data_root, piano_type), 30)
                check(row and run.set_value(PIANO_PATCH + "|Object|Piano Type Select", int_64_value=row) ==
                      Result.RESULT_OK, "the piano plays the sample data's piano type (row %s)" % row)
            check(eventually(lambda: model in active_patch_models(newest_block(run.root)), 30),
                  "the %s's patch is active" % name)
            played = releases_to_the_end(run.root, port, model, name, 60)
            if not played:
                continue
            seen, levels = played
            held, released = seen[0], [v for snapshot in seen[1:] for v in snapshot]
            # Ended by its own release, not cut short by the voice amp's fade.
            fade = EP_FADE if name == ELECTRIC_PIANO else PIANO_FADE
            last = [v for snapshot in seen if snapshot for v in snapshot][-1]
            check(fade_level(last, fade) == fade_level(held[0], fade) > 0,
                  "%s: its voice amp keeps its level to the end: %d, held %d" % (
                      name, fade_level(last, fade), fade_level(held[0], fade)))
            if name == ELECTRIC_PIANO:
                check(all(v[EP_NOTE_ON] == 1 for v in held), "%s: held, its key is down" % name)
                check(any(v[EP_NOTE_ON] == 0 for v in released), "%s: after the note-off its key is up" % name)
                check(any(ep_frame(v) > max(ep_frame(h) for h in held) for v in released),
                      "%s: its frames move on in the release" % name)
            else:
                check(any(v[PIANO_KEY_RELEASED] == 1 and v[PIANO_MECHANICAL_NOISE] == 1 for v in released),
                      "%s: the key release plays its mechanical noise" % name)
                check(any(piano_level(v) < min(piano_level(h) for h in held) for v in released),
                      "%s: its level falls: held %s, released %s" % (
                          name, [piano_level(h) for h in held], [piano_level(v) for v in released][:40]))
                check(levels and all(level for level in levels),
                      "%s: held, the DSP reports the voice's level: %s" % (name, levels))
                # The release sample starts at the key release and ends once
                # it has played out, by the time the voice does.
                after = seen[1:]
                playing = [i for i, snapshot in enumerate(after) if any(v[PIANO_NOTE_RELEASE] for v in snapshot)]
                if check(playing, "%s: the key release starts its note-release sample: %s" % (
                        name, [v[PIANO_NOTE_RELEASE] for v in released][:40])):
                    started = [v for v in after[playing[0]] if v[PIANO_NOTE_RELEASE]][0]
                    check(struct.unpack_from("<i", started, PIANO_NOTE_RELEASE_ADDRESS)[0] != -1 and
                          struct.unpack_from("<h", started, PIANO_NOTE_RELEASE_LEVEL)[0] > 0,
                          "%s: the note-release sample plays with a level: %s" % (name, started[144:200].hex()))
                    check(any(not any(v[PIANO_NOTE_RELEASE] for v in snapshot)
                              for snapshot in after[playing[0] + 1:]),
                          "%s: the note-release sample ends" % name)
        check(run.quit() == 0, "the pianos' run ends with 0 after Quit")
    finally:
        if port is not None:
            port.close()
        run.stop()
    return folder


def settings_payload(path):
    """The Product message of the settings file, after its header."""
    data = open(path, "rb").read()
    if data[:4] != b"Tavu":
        return None
    header = struct.unpack_from("<I", data, 4)[0]
    return data[12 + header:]


def decode_settings(path):
    payload = settings_payload(path)
    if payload is None:
        return None
    includes = []
    for schema_root in SCHEMA_ROOTS:
        includes += ["-I", schema_root]
    decoded = subprocess.run([PROTOC] + includes + ["--decode=TavuProtocolMessage.M27350.Product",
                                                    "ServerObject/M27350Product.proto"],
                             input=payload, capture_output=True)
    return decoded.stdout.decode(errors="replace") if decoded.returncode == 0 else None


def first_run(run, root, port, data_root):
    check(run.connect(), "the first run starts and serves")
    # Sixteen empty scenes and no stored performance: nothing is selected.
    check(run.value("|Current Performance|Select").int_64_value == 0, "nothing selected at the first start")
    check(run.exists("|Sound Lists|System|Scenes"), "the scenes are a system list")
    keyboard_type = run.value("|System Preferences|Debug Settings|Keyboard Type")
    check(keyboard_type is not None and keyboard_type.int_value == 3, "member 000E gives keyboard type 3")

    # The network's pass code stays on the instrument: no value in a digest,
    # a read or a change notice for a client of a server open to the network.
    pass_code = run.digest(path="|M27350|Ad-Hoc pass")
    check(pass_code.result == Result.RESULT_OK and not pass_code.HasField("value"), "no pass code in the digest")
    check(run.value("|M27350|Ad-Hoc pass") == ValueMessages.Value(), "no pass code in a read")
    run.client.drain_notifications()
    run.set_value(pass_code.object_id, int_value=4321)
    _, notice = run.client.notifications_until(lambda m: m.WhichOneof("server_message_type") == "object_value_changed"
                                               and m.object_id == pass_code.object_id)
    check(notice is not None and not notice.object_value_changed.HasField("value") and
          notice.object_value_changed.value_as_text == "", "no pass code in the change notice: %s" % notice)

    # The identity reply names the global channel, the maker, family 195 and member 0x0E.
    channel = run.digest(path="|System Preferences|Global Channel")
    check(run.set_value(channel.object_id, int_value=5) == Result.RESULT_OK, "the global channel is set")
    gc = run.value("|System Preferences|Global Channel").int_value
    check(port.send([0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7]), "the identity request is sent")
    reply = bytes([0xF0, 0x7E, gc & 0xFF, 0x06, 0x02, 0x7D, 0x43, 0x01, 0x0E, 0x00, 0x01, 0x00, 0x01, 0x00, 0xF7])
    check(eventually(lambda: port.receive() == reply), "the identity reply: %s" % port.receive().hex())

    # A pooled performance: one instrument track whose one patch is the organ.
    performance = run.call("GetPerformanceFromPool", Objects.GetPerformanceFromPoolRequest(pool_id=9105),
                           Objects.GetPerformanceFromPoolResponse).object_id
    track = run.create_child(run.child(performance, "Tracks"))
    check(run.set_value(run.child(track, "Type"), int_value=1) == Result.RESULT_OK, "the track is an instrument")
    program = run.child(run.child(track, "Object"), "Program")
    patch = run.create_child(run.child(program, "Patches"))
    check(run.set_value(run.child(patch, "Type"), int_value=TONEWHEEL_INDEX) == Result.RESULT_OK,
          "the patch plays the tonewheel organ")
    written = run.call("WriteToDatabase", Objects.WriteToDatabaseRequest(
        object_path=ObjectPath.ObjectPath(id=performance), new_uuid=PERFORMANCE_UUID), Objects.WriteToDatabaseResponse)
    check(written.result == Result.RESULT_OK and written.database_row_id > 0, "the performance is stored: %s" % written)
    select = run.digest(path="|Current Performance|Select").object_id
    run.set_value(select, int_64_value=written.database_row_id)
    check(eventually(lambda: run.exists("|Current Performance|Object|Tracks|0|Object|Program|Patches|0")),
          "the stored performance becomes current")
    # The factory fixture below is this run's files, with another keybed.
    check(run.set_value(run.digest(path="|System Preferences|Debug Settings|Keyboard Type").object_id,
                        int_value=1) == Result.RESULT_OK, "the keyboard type is set")
    check(run.quit() == 0, "the first run ends with 0 after Quit")

    settings = os.path.join(data_root, "M27350.settings")
    decoded = decode_settings(settings) if os.path.isfile(settings) else None
    check(decoded is not None and "performance_select" in decoded and "main_output" in decoded,
          "protoc decodes the product settings with the selection: %s" % decoded)
    return written.database_row_id


def second_run(run, root, port, panel, row):
    check(run.connect(), "the second run starts and serves")
    check(eventually(lambda: (run.value("|Current Performance|Select") or ValueMessages.Value()).int_64_value == row
                     and run.exists("|Current Performance|Object|Tracks|0|Object|Program|Patches|0"), 60),
          "the stored performance is selected at start")
    scan = os.path.join(root, "sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status")
    check(eventually(lambda: open(scan).read().strip() == "e"), "keltrix switches the keybed scan on")
    check(run.value("|Main Output|Valve Drive|Enable").int_value == 0, "the valve drive starts off")

    check(run.exists("|M27350|Keyboard"), "the keyboard controller is under the product root")
    plays_and_releases(root, lambda: panel.act("key on 60 20"), lambda: panel.act("key off 60 20"), "keybed")
    plays_and_releases(root, lambda: port.send([0x90, 0x3C, 0x64]), lambda: port.send([0x80, 0x3C, 0x00]),
                       "FIFO port")
    # A user setting that the factory files do not have.
    check(run.set_value(run.digest(path="|M27350|JEX Logo LED").object_id, int_value=0) == Result.RESULT_OK,
          "the logo LED is switched off")
    check(run.quit() == 0, "the second run ends with 0 after Quit")


def factory_reset_run(keltrix, dsp, folder, root, name, expect_reset):
    run = Run(keltrix, dsp, folder, name)
    try:
        if not check(run.connect(), "%s: start-up goes on" % name):
            return run
        logo = run.value("|M27350|JEX Logo LED").int_value
        keyboard_type = run.value("|System Preferences|Debug Settings|Keyboard Type").int_value
        check(logo == (1 if expect_reset else 0), "%s: the logo LED is %d" % (name, logo))
        check(keyboard_type == 3, "%s: the keyboard type stays 3: %d" % (name, keyboard_type))
        # The next run starts from the user's setting again.
        run.set_value(run.digest(path="|M27350|JEX Logo LED").object_id, int_value=0)
        check(run.quit() == 0, "%s: ends with 0 after Quit" % name)
    finally:
        run.stop()
    return run


def factory_reset_runs(keltrix, dsp, folder, root, data_root, panel, runs):
    with open(os.path.join(root, "proc", "cmdline"), "w") as f:
        f.write("console=ttyS2,115200 root=/dev/mmcblk0p2 factory-reset\n")
    # The panel names switch 30 released: nothing is reset.
    panel.do("switch off 30")
    panel.read()
    runs.append(factory_reset_run(keltrix, dsp, folder, root, "factory-released", False))
    requests = [r for r in panel.read()["records"] if r["code"] == 12]
    check(requests != [] and requests[0]["p"][3] == 30, "the panel was asked for switch 30: %s" % requests)
    # The scene write switch held: the factory files come back.
    panel.do("switch on 30")
    runs.append(factory_reset_run(keltrix, dsp, folder, root, "factory-held", True))
    return runs


def factory_reset_without_panel(keltrix, dsp, folder, root, runs):
    # No panel answers: start-up goes on after the bounded wait.
    runs.append(factory_reset_run(keltrix, dsp, folder, root, "factory-no-panel", False))


def run_folder(prefix):
    """A new folder for runs, its platform root and its data root, whose
    member id file names the keyboard type."""
    folder = tempfile.mkdtemp(prefix=prefix)
    root = os.path.join(folder, "platform-root")
    data_root = os.path.join(folder, "FileSystem")
    make_platform_root(root)
    os.makedirs(os.path.join(root, "proc"))
    os.makedirs(os.path.join(data_root, "M27350"))
    with open(os.path.join(data_root, "M27350", "MemberID"), "w") as f:
        f.write("000E\n")
    return folder, root, data_root


def main(keltrix, dsp, stand_in):
    folder, root, data_root = run_folder("quorvane-keltrix-play-")
    folders = [folder]
    panel = PanelStandIn(os.path.abspath(stand_in), root)
    runs = []
    port = None
    try:
        runs.append(Run(keltrix, dsp, folder, "first"))
        port = eventually(lambda: open_port(root), 90)
        if check(port, "the FIFO port is there"):
            row = first_run(runs[-1], root, port, data_root)
            port.close()
            runs[-1].stop()
            factory = os.path.join(data_root, "M27350", "FACTORY")
            # The factory scenes of the product's tool, with this run's settings.
            made = subprocess.run([sys.executable, FACTORY_TOOL, keltrix, dsp, sys.argv[4], factory],
                                  capture_output=True, text=True)
            check(made.returncode == 0, "the factory content is made: %s" % made.stderr[-2000:])
            for name in ("Quorvane.preferences", "M27350.settings"):
                shutil.copy(os.path.join(data_root, name), factory)
            panel.set_keybed_scanning(False)
            runs.append(Run(keltrix, dsp, folder, "second"))
            port = eventually(lambda: open_port(root), 90)
            if check(port, "the FIFO port is there again"):
                second_run(runs[-1], root, port, panel, row)
                port.close()
                runs[-1].stop()
                factory_reset_runs(keltrix, dsp, folder, root, data_root, panel, runs)
                panel.stop()
                factory_reset_without_panel(keltrix, dsp, folder, root, runs)
        folders.append(sample_pianos_run(keltrix, dsp, runs))
    finally:
        for run in runs:
            run.stop()
        panel.stop()
        if failures:
            for run in runs:
                print(run.output())
    return outcome(folders)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
