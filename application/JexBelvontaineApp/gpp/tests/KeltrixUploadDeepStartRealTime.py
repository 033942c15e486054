"""A sample whose start lies deep in its PCM image, uploaded over the
sample-upload service of the real keltrix while notes play at the FIFO port:
its decoder start states are decoded from all the PCM before the start, and
the image's last chunk reopens the data file. Seen from the DSP stand-in the
slice keeps its pace through both: a sampler reads the stand-in's counters
all the time and finds the longest run of ticks in which no ring block was
taken, and the empty-ring ticks are counted, for each command. The replies
are those of the protocol.
Usage: KeltrixUploadDeepStartRealTime.py KELTRIX DSP_PROGRAM PYTHON_DIR [DEEP_FRAMES]"""

import os
import socket
import struct
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[3])
sys.path.insert(0, HERE)

from KeltrixTreeWalkRealTime import NotePlayer, dsp_stats  # noqa: E402
from run_support import check, eventually, outcome  # noqa: E402
from keltrix_run import KeltrixRun  # noqa: E402

UPLOAD_PORT = 9876
# Where the sample starts: the decoding reads and decodes every frame before it.
DEEP_FRAMES = 32 << 20
TAIL_FRAMES = 4096
# The ring holds four blocks; a host that keeps its pace never lets the DSP
# wait this many ticks for one. A slice held off for the decoding of 32 Mi
# frames waits hundreds.
MAX_TICKS_WITHOUT_BLOCK = 40
# Empty-ring ticks strewn over a command by a busy machine: this many, or
# one in this many ticks of the command.
MAX_EMPTY_RING_TICKS = 20
EMPTY_RING_SHARE = 20


class Sampler(threading.Thread):
    """Reads the DSP stand-in's counters until stopped; within a window, the
    most ticks that passed between two ring blocks taken."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root = root
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.longest = 0
        self.last_taken = None
        self.tick_at_take = 0

    def window(self):
        """Starts a new window; the longest wait of the one that ended."""
        with self.lock:
            longest, self.longest = self.longest, 0
            return longest

    def run(self):
        while not self.stopping.is_set():
            stats = dsp_stats(self.root)
            if stats is not None:
                ticks, taken, _ = stats
                with self.lock:
                    if taken != self.last_taken:
                        self.last_taken, self.tick_at_take = taken, ticks
                    self.longest = max(self.longest, ticks - self.tick_at_take)
            self.stopping.wait(0.0005)

    def stop(self):
        self.stopping.set()
        self.join(10)


def sample_record(deep):
    """Mono, 1-byte compressed frames from byte 0 of image 0, its own data;
    every start offset and the loop at `deep`, the end past it."""
    record = bytearray(86)
    struct.pack_into(">IbBBB", record, 0, 48000, 0, 1 << 5, 1, 1)
    struct.pack_into(">II", record, 8, deep, deep)
    struct.pack_into(">II", record, 16, deep, deep + TAIL_FRAMES)
    for index in range(2, 9):
        struct.pack_into(">I", record, 32 + 4 * (index - 2), deep)
    # Decoder coefficients of channel 0.
    struct.pack_into(">hh", record, 68, 0x3000, -0x1000)
    struct.pack_into(">H", record, 84, 0xFFFF)
    return bytes(record)


def pcm_image(frames):
    return bytes((i * 37 + 11) % 256 for i in range(256)) * (frames // 256)


class Upload:
    def __init__(self):
        self.conn = None

    def connect(self):
        try:
            self.conn = socket.create_connection(("127.0.0.1", UPLOAD_PORT), timeout=60)
            return True
        except OSError:
            return False

    def reply(self):
        reply = b""
        while not reply.endswith(b"\r\n"):
            piece = self.conn.recv(1)
            if not piece:
                break
            reply += piece
        return reply.decode(errors="replace").strip()

    def command(self, line, data=None):
        """The command's replies: its own, and the one after its data."""
        self.conn.sendall(line.encode() + b"\r\n")
        first = self.reply()
        if data is None or first != "200 OK":
            return [first]
        self.conn.sendall(data)
        return [first, self.reply()]


def main(keltrix, dsp, deep):
    folder = tempfile.mkdtemp(prefix="keltrix-upload-deep-")
    run = KeltrixRun(keltrix, dsp, folder, environment={"QUORVANE_SAMPLE_UPLOAD": "1"})
    player = None
    sampler = None
    upload = Upload()
    try:
        if not check(run.connect(), "keltrix starts and serves"):
            return outcome(folder, run.out_path)
        check(eventually(upload.connect, 60), "the sample-upload service answers")
        frames = deep + TAIL_FRAMES
        image = pcm_image(frames)
        player = NotePlayer(run.root)
        player.start()
        sampler = Sampler(run.root)
        sampler.start()
        start = dsp_stats(run.root)[0]
        check(eventually(lambda: dsp_stats(run.root)[0] >= start + 375, 30), "the slice runs, notes playing")

        script = [
            ("VERS 102", None, ["200 OK"]),
            ("BANK 5 1", None, ["200 OK"]),
            ("NAME Deep Bank", None, ["200 OK"]),
            ("ALOC 0 86 22 28 0", None, ["200 OK"]),
            ("WPCM %d 0 0 1 %d" % (len(image), len(image)), image, ["200 OK", "201 PCM image update complete"]),
            ("WSMP 86 0", sample_record(deep), ["200 OK", "202 CSample image update complete"]),
        ]
        figures = {}
        for line, data, expected in script:
            sampler.window()
            before = dsp_stats(run.root)
            replies = upload.command(line, data)
            # The window closes once the DSP has run past the reply.
            after_reply = dsp_stats(run.root)[0]
            eventually(lambda: dsp_stats(run.root)[0] >= after_reply + 8, 10)
            after = dsp_stats(run.root)
            longest = sampler.window()
            word = line.split()[0]
            figures[word] = (longest, after[2] - before[2], after[0] - before[0])
            print("%-5s replies %-50s ticks %6d, longest wait for a block %4d ticks, empty-ring ticks %4d" %
                  (word, replies, after[0] - before[0], longest, after[2] - before[2]), flush=True)
            check(replies == expected, "%s is answered %s: %s" % (word, expected, replies))
        for word in ("WPCM", "WSMP"):
            longest, empty, ticks = figures.get(word, (None, None, 0))
            check(longest is not None and longest <= MAX_TICKS_WITHOUT_BLOCK,
                  "%s: the DSP never waits more than %d ticks for a block (%s)" %
                  (word, MAX_TICKS_WITHOUT_BLOCK, longest))
            allowed = max(MAX_EMPTY_RING_TICKS, ticks // EMPTY_RING_SHARE)
            check(empty is not None and empty <= allowed,
                  "%s: at most %d of %d ticks find the ring empty (%s)" % (word, allowed, ticks, empty))
        check(upload.command("QUIT") == ["225 Quit complete"], "QUIT is answered")
        check(upload.command("DONE") == ["220 Session complete"], "DONE is answered")
        player.stop()
        player = None
        check(run.quit() == 0, "keltrix ends with 0 after Quit")
    finally:
        if sampler is not None:
            sampler.stop()
        if player is not None:
            player.stop()
        if upload.conn is not None:
            upload.conn.close()
        run.stop()
    return outcome(folder, run.out_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[4]) if len(sys.argv) > 4 else DEEP_FRAMES))
