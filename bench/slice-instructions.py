#!/usr/bin/python3
"""Instructions per sub-rate slice on the Engine thread of the real keltrix
with its DSP stand-in, counted by callgrind.

keltrix runs under callgrind with instrumentation off while it starts and a
performance is built over the API: three instrument tracks, each with three
insert effects and its rack EQ on. Then, for 0, 16, 64 and 128 held notes,
only the slice function is collected over a few seconds of ticks, and the
instructions it ran are divided by the slices it ran. The cost of a note (and
of a sounding voice) is the difference to the scenario without notes.

Usage: bench/slice-instructions.py [--build DIR] [--keltrix PROGRAM] [--baseline PROGRAM]
                                   [--patches analog,organ,analog] [--notes 0,16,64,128]
With --baseline, another keltrix (a copy of main's, say) is measured the same
way in the same run and the ratio printed.
The build needs keltrix, JexBelvontaineDsp and QuorvaneAPIPython.
Takes a few minutes: the slices run under callgrind."""

import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "application/JexBelvontaineApp/gpp/tests/support"))

SLICE_FUNCTION = "Quorvane::SubRateEngine::RunSubRateTimeSlice(bool)"
PATCH_TYPES = {"analog": 1, "organ": 5}
TRACK = "|Current Performance|Object|Tracks|%d|Object|Program"
VOICE_COUNT_PATH = "|Meters|Voice Count"
STEALING_PATHS = ["|System Preferences|Debug Settings|Enable %s Stealing" % kind for kind in ("Voice", "Reactive")]
INSERT_TYPES = (1, 2, 3)
MIDI_NOTE_ON, MIDI_NOTE_OFF = 0x90, 0x80


def dsp_ticks(root):
    """The ticks the DSP stand-in has counted."""
    with open(os.path.join(root, "dev/shm/quorvane-dsp-stats"), "rb") as f:
        return struct.unpack_from("<Q", f.read(8))[0]


def held_keys(count):
    """`count` distinct keys around the middle of the keyboard."""
    low = max(0, 64 - count // 2)
    return list(range(low, low + count))


class Callgrind:
    """keltrix under callgrind: its dumps, and switches sent to it."""

    def __init__(self, folder):
        self.folder = folder
        self.wrapper = os.path.join(folder, "keltrix-under-callgrind")
        self.out = os.path.join(folder, "callgrind.out")

    def write_wrapper(self, keltrix):
        # This valgrind reads no DWARF 5: a copy without debug information,
        # its symbols kept, names the functions all the same.
        copy = os.path.join(self.folder, "keltrix")
        subprocess.run(["objcopy", "--strip-debug", os.path.abspath(keltrix), copy], check=True)
        with open(self.wrapper, "w") as f:
            f.write("#!/bin/sh\nexec valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no "
                    "'--toggle-collect=%s' --callgrind-out-file=%s --dump-instr=no --compress-strings=no "
                    "--compress-pos=no %s \"$@\"\n" % (SLICE_FUNCTION, self.out, copy))
        os.chmod(self.wrapper, 0o755)

    def control(self, pid, *options):
        subprocess.run(["callgrind_control"] + list(options) + [str(pid)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)

    def dumps(self):
        return set(glob.glob(self.out + ".*"))


def slice_figures(path):
    """(instructions, slices) collected in one dump."""
    instructions = 0
    slices = 0
    with open(path) as f:
        lines = f.read().splitlines()
    for index, line in enumerate(lines):
        if line.startswith("summary:") or line.startswith("totals:"):
            instructions = max(instructions, int(line.split()[1]))
        if line.startswith("cfn=") and SLICE_FUNCTION in line and index + 1 < len(lines):
            call = lines[index + 1]
            if call.startswith("calls="):
                slices += int(call[len("calls="):].split()[0])
    return instructions, slices


def build_performance(run, patches):
    """Builds and selects the performance over the API: one instrument track
    per patch type, each with the insert effects of INSERT_TYPES and its rack
    EQ on; ends the script when a step fails."""
    from API.Message import QueryResult_pb2 as Result

    if run.new_performance([1] * len(patches)) == 0:
        sys.exit("the performance was not built")
    for track, patch_type in enumerate(patches):
        program = TRACK % track
        made = run.create_children(program + "|Patches", 1)
        ok = len(made) == 1 and run.set_value(run.child(made[0], "Type"), int_value=patch_type) == \
            Result.RESULT_OK
        inserts = run.create_children(program + "|Effect Rack|Insert Effects", len(INSERT_TYPES))
        ok = ok and len(inserts) == len(INSERT_TYPES)
        for insert, kind in zip(inserts, INSERT_TYPES):
            ok = run.set_value(run.child(insert, "Type"), int_value=kind) == Result.RESULT_OK and ok
        ok = run.set_value(program + "|Effect Rack|EQ|Enable", int_value=1) == Result.RESULT_OK and ok
        if not ok:
            sys.exit("track %d was not built" % track)


def measure(keltrix, dsp, patches, notes, seconds, keep):
    """[(notes, voices, instructions, slices)] of one keltrix binary."""
    from keltrix_run import KeltrixRun
    from run_support import eventually
    from API.Message import QueryResult_pb2 as Result

    folder = tempfile.mkdtemp(prefix="slice-instructions-")
    grind = Callgrind(folder)
    grind.write_wrapper(keltrix)
    run = KeltrixRun(grind.wrapper, dsp, folder)
    pipe = None
    rows = []
    try:
        if not run.connect(timeout=600):
            sys.exit("keltrix did not start under callgrind; see %s" % run.out_path)
        build_performance(run, patches)

        # Under callgrind the slice takes many times its time on the board, so
        # stealing by the measured load would end the voices to be counted.
        for switch in STEALING_PATHS:
            if run.set_value(switch, int_value=0) != Result.RESULT_OK:
                sys.exit("%s stays on" % switch)
        pid = run.program.pid
        pipe = os.open(os.path.join(run.root, "dev/usb-midi-in"), os.O_WRONLY)

        def let_ticks_pass(ticks):
            start = dsp_ticks(run.root)
            return eventually(lambda: dsp_ticks(run.root) >= start + ticks, 120)

        grind.control(pid, "--instr=on")
        for count in notes:
            keys = held_keys(count)
            # In small groups: the engine's MIDI queue holds a few messages.
            for first in range(0, len(keys), 8):
                for key in keys[first:first + 8]:
                    os.write(pipe, bytes([MIDI_NOTE_ON, key, 100]))
                let_ticks_pass(30)
            # Notes start, voices are stolen and end, attacks settle: the
            # count starts once the sounding voices stay as many.
            voices = None
            for _ in range(40):
                let_ticks_pass(375)
                now = run.int_value(VOICE_COUNT_PATH)
                if now == voices:
                    break
                voices = now
            before = grind.dumps()
            grind.control(pid, "--zero")
            let_ticks_pass(int(seconds * 750))
            grind.control(pid, "--dump=%d notes" % count)
            eventually(lambda: len(grind.dumps() - before) > 0, 60)
            new = sorted(grind.dumps() - before)
            instructions, slices = slice_figures(new[-1]) if new else (0, 0)
            after = run.int_value(VOICE_COUNT_PATH)
            if after != voices:
                print("  %d notes: the voices went from %s to %s while counted" % (count, voices, after))
            rows.append((count, voices, instructions, slices))
            print("  %3d notes held, %3s voices: %10d instructions in %5d slices" %
                  (count, voices, instructions, slices), flush=True)
            for first in range(0, len(keys), 8):
                for key in keys[first:first + 8]:
                    os.write(pipe, bytes([MIDI_NOTE_OFF, key, 0]))
                let_ticks_pass(30)
            eventually(lambda: run.int_value(VOICE_COUNT_PATH) == 0, 120)
        grind.control(pid, "--instr=off")
        run.quit(timeout=300)
    finally:
        if pipe is not None:
            os.close(pipe)
        run.stop()
        if keep:
            print("  run folder kept: %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return rows


def table(rows):
    """{notes: (voices, per slice, per note, per voice)}"""
    out = {}
    base = None
    for count, voices, instructions, slices in rows:
        per_slice = instructions / slices if slices else float("nan")
        if count == 0:
            base = per_slice
        per_note = (per_slice - base) / count if count and base is not None else float("nan")
        per_voice = (per_slice - base) / voices if count and voices and base is not None else float("nan")
        out[count] = (voices, per_slice, per_note, per_voice)
    return out


def built_programs(args):
    """The keltrix and DSP stand-in the options name (the build's by
    default), with the build's API messages importable; ends the script when
    one of them, or the baseline, is not built."""
    gpp = os.path.join(args.build, "application/JexBelvontaineApp/gpp")
    keltrix = args.keltrix or os.path.join(gpp, "keltrix")
    dsp = args.dsp or os.path.join(gpp, "JexBelvontaineDsp")
    for program in [keltrix, dsp] + ([args.baseline] if args.baseline else []):
        if not os.access(program, os.X_OK):
            sys.exit("not built: %s" % program)
    sys.path.insert(0, os.path.join(args.build, "python"))
    return keltrix, dsp


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--keltrix", help="the keltrix to measure (default: the build's)")
    parser.add_argument("--dsp", help="the DSP stand-in (default: the build's)")
    parser.add_argument("--baseline", help="another keltrix measured in the same run, for the ratio")
    parser.add_argument("--patches", default="analog,organ,analog",
                        help="the patch of each of the three tracks: analog or organ")
    parser.add_argument("--notes", default="0,16,64,128")
    parser.add_argument("--seconds", type=float, default=2.0, help="DSP ticks counted per scenario, in seconds")
    parser.add_argument("--keep", action="store_true", help="keep the runs' folders")
    args = parser.parse_args()

    keltrix, dsp = built_programs(args)
    if shutil.which("valgrind") is None or shutil.which("callgrind_control") is None:
        sys.exit("valgrind (callgrind) is not installed")
    patches = [PATCH_TYPES[name] for name in args.patches.split(",")]
    notes = sorted({0} | {int(n) for n in args.notes.split(",")})

    measured = []
    for label, program in [("measured", keltrix)] + ([("baseline", args.baseline)] if args.baseline else []):
        print("%s: %s" % (label, program), flush=True)
        measured.append((label, table(measure(program, dsp, patches, notes, args.seconds, args.keep))))

    print()
    print("tracks: %s, each with insert effects of types %s and its rack EQ on" %
          (args.patches, list(INSERT_TYPES)))
    print("%-9s %6s %7s %12s %10s %10s" % ("keltrix", "notes", "voices", "instr/slice", "per note", "per voice"))
    for label, figures in measured:
        for count in notes:
            voices, per_slice, per_note, per_voice = figures[count]
            print("%-9s %6d %7s %12.0f %10.0f %10.0f" % (label, count, voices, per_slice, per_note, per_voice))
    if len(measured) == 2:
        print()
        print("ratio measured / baseline (instructions per slice)")
        for count in notes:
            print("%6d notes: %.3f" % (count, measured[0][1][count][1] / measured[1][1][count][1]))
    ok = all(per_slice == per_slice for _, figures in measured for _, per_slice, _, _ in figures.values())
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
