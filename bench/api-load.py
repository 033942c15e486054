#!/usr/bin/python3
"""What the real keltrix with its DSP stand-in costs while it holds a
performance and no note, and what a SetValue costs over the API.

The performance is the one bench/slice-instructions.py builds (three
instrument tracks, three insert effects each, the rack EQ on). Measured:
  - keltrix's share of one core (user and system time from /proc/<pid>/stat)
    over --seconds of wall time with no client asking anything;
  - SetValue in a loop on one integer parameter of the performance, each
    client on its own ZeroMQ connection: one client (time a call, calls a
    second), three clients (median and p99 of a call, also in ticks) and
    eight clients (calls a second, p99 in ticks). A worker answers once the
    next slice has run its task, so a tick is the unit;
  - unless --no-slice: under callgrind, the Engine slice's instructions when
    idle and for a tick that runs three value tasks.

Usage: bench/api-load.py [--build DIR] [--keltrix PROGRAM] [--baseline PROGRAM]
                         [--seconds 10] [--call-seconds 5] [--no-slice]
With --baseline, another keltrix (a copy of main's, say) is measured the same
way in the same run and the ratios printed. The machine's other load shows in
every figure: compare with a baseline from the same run.
The build needs keltrix, JexBelvontaineDsp and QuorvaneAPIPython."""

import argparse
import os
import runpy
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SLICE = runpy.run_path(os.path.join(HERE, "slice-instructions.py"), run_name="slice_instructions")

TICK_US = 1333.0
# An integer of the performance whose change is a value task on the slice.
PARAMETER_PATH = "|Current Performance|Object|Octave Shift"
PARAMETER_VALUES = (0, 1)
CLIENT_COUNTS = (1, 3, 8)


def cpu_seconds(stat_path):
    """User plus system time in a /proc stat file, in seconds."""
    with open(stat_path) as f:
        # The name in brackets may hold spaces: fields count from its end.
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text.rsplit(")", 1)[1].split()
    return name, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_seconds(pid):
    """{thread id: (name, seconds)} of the process's threads."""
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            out[task] = cpu_seconds("/proc/%d/task/%s/stat" % (pid, task))
        except (OSError, ValueError):
            pass
    return out


def cpu_share(pid, seconds):
    """keltrix's share of one core over `seconds` of wall time, and each
    busy thread's: (share, [(thread name, share)], busiest first)."""
    _, process_before = cpu_seconds("/proc/%d/stat" % pid)
    threads_before = thread_seconds(pid)
    wall_before = time.monotonic()
    time.sleep(seconds)
    _, process_after = cpu_seconds("/proc/%d/stat" % pid)
    threads_after = thread_seconds(pid)
    wall = time.monotonic() - wall_before
    threads = {}
    for task, (name, after) in threads_after.items():
        share = (after - threads_before.get(task, (name, 0.0))[1]) / wall
        threads[name] = threads.get(name, 0.0) + share
    busy = sorted(((name, share) for name, share in threads.items() if share > 0), key=lambda item: -item[1])
    return (process_after - process_before) / wall, busy


def set_value_loop(clients, target, seconds):
    """Each client sets the parameter in a loop for `seconds`, all at once:
    (every call's time in µs, calls answered, wall seconds, failures)."""
    from API.Message import ObjectMessages_pb2 as Objects
    from API.Message import ObjectPath_pb2 as ObjectPath
    from API.Message import QueryResult_pb2 as Result
    from Parameter import Value_pb2 as Values

    requests = [Objects.SetValueRequest(object_path=ObjectPath.ObjectPath(id=target),
                                        value=Values.Value(int_value=value),
                                        change_type=Objects.OBJECT_CHANGED_INTERNALLY,
                                        wait_for_asynchronous_change=True).SerializeToString()
                for value in PARAMETER_VALUES]
    start = threading.Barrier(len(clients) + 1)
    times = [[] for _ in clients]
    failures = [0] * len(clients)
    window = {}

    def loop(index, client):
        # Uncounted: a new connection's first call also connects.
        client.call_raw("ObjectService", "SetValue", requests[index % len(requests)], 30000)
        start.wait()
        deadline = window["end"]
        # Each client its own phase, so that most calls change the value.
        turn = index
        while True:
            began = time.perf_counter_ns()
            if began >= deadline:
                return
            answer = client.call_raw("ObjectService", "SetValue", requests[turn % len(requests)], 30000)
            times[index].append((time.perf_counter_ns() - began) / 1000.0)
            if answer is None or Objects.SetValueResponse.FromString(answer[1]).result != Result.RESULT_OK:
                failures[index] += 1
            turn += 1

    threads = [threading.Thread(target=loop, args=(index, client)) for index, client in enumerate(clients)]
    for thread in threads:
        thread.start()
    window["begin"] = time.perf_counter_ns()
    window["end"] = window["begin"] + int(seconds * 1e9)
    start.wait()
    for thread in threads:
        thread.join(seconds + 60)
    wall = (time.perf_counter_ns() - window["begin"]) / 1e9
    every = [t for each in times for t in each]
    return every, len(every), wall, sum(failures)


def own_connection(run):
    """Another client of the same server on a connection of its own; it
    hears no notifications, which it would only have to read."""
    from api_client import ApiClient
    return ApiClient(run.port, subscribe=False)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def measure_load(keltrix, dsp, patches, seconds, call_seconds, keep):
    """{"cpu": share, clients: (calls a second, mean, median, p99 µs, failures)}"""
    from keltrix_run import KeltrixRun
    from run_support import eventually

    folder = tempfile.mkdtemp(prefix="api-load-")
    run = KeltrixRun(keltrix, dsp, folder)
    extra = []
    figures = {}
    try:
        if not run.connect():
            sys.exit("keltrix did not start; see %s" % run.out_path)
        SLICE["build_performance"](run, patches)
        target = run.object_id(PARAMETER_PATH)
        if target is None:
            sys.exit("no %s" % PARAMETER_PATH)
        # The tracks' new types and effects settle before the idle figure.
        start = SLICE["dsp_ticks"](run.root)
        eventually(lambda: SLICE["dsp_ticks"](run.root) >= start + 1500, 60)
        figures["cpu"], figures["threads"] = cpu_share(run.program.pid, seconds)
        print("  keltrix, loaded, no note: %.2f%% of a core" % (100 * figures["cpu"]), flush=True)
        extra = [own_connection(run) for _ in range(max(CLIENT_COUNTS) - 1)]
        for count in CLIENT_COUNTS:
            clients = [run.client] + extra[:count - 1]
            every, calls, wall, failures = set_value_loop(clients, target, call_seconds)
            figures[count] = (calls / wall, statistics.mean(every) if every else float("nan"),
                              percentile(every, 0.5), percentile(every, 0.99), failures)
            print("  %d client(s): %d calls in %.1f s, %d failed" % (count, calls, wall, failures), flush=True)
        run.set_value(target, int_value=0)
        run.quit()
    finally:
        for client in extra:
            client.close()
        run.stop()
        if keep:
            print("  run folder kept: %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return figures


def measure_slice(keltrix, dsp, patches, seconds, keep):
    """(idle instructions a slice, instructions a value task) under callgrind."""
    from keltrix_run import KeltrixRun
    from run_support import eventually

    folder = tempfile.mkdtemp(prefix="api-load-slice-")
    grind = SLICE["Callgrind"](folder)
    grind.write_wrapper(keltrix)
    run = KeltrixRun(grind.wrapper, dsp, folder)
    extra = []
    try:
        if not run.connect(timeout=600):
            sys.exit("keltrix did not start under callgrind; see %s" % run.out_path)
        SLICE["build_performance"](run, patches)
        target = run.object_id(PARAMETER_PATH)
        pid = run.program.pid

        def collected(during):
            """(instructions, slices) of the slices run while `during` runs."""
            before = grind.dumps()
            grind.control(pid, "--zero")
            result = during()
            grind.control(pid, "--dump")
            eventually(lambda: len(grind.dumps() - before) > 0, 60)
            new = sorted(grind.dumps() - before)
            return SLICE["slice_figures"](new[-1]) if new else (0, 0), result

        def ticks(count):
            start = SLICE["dsp_ticks"](run.root)
            eventually(lambda: SLICE["dsp_ticks"](run.root) >= start + count, 120)

        grind.control(pid, "--instr=on")
        ticks(750)
        (idle, idle_slices), _ = collected(lambda: ticks(int(seconds * 750)))
        extra = [own_connection(run) for _ in range(2)]
        # Three clients keep three value tasks waiting for each slice.
        (busy, busy_slices), (_, calls, _, failures) = collected(
            lambda: set_value_loop([run.client] + extra, target, seconds))
        grind.control(pid, "--instr=off")
        if failures or not idle_slices or not calls:
            sys.exit("the slice was not measured: %d failed calls, %d slices, %d calls" %
                     (failures, idle_slices, calls))
        per_slice = idle / idle_slices
        per_task = (busy - per_slice * busy_slices) / calls
        print("  under callgrind: idle %.0f instructions a slice (%d slices); %d value tasks in %d slices" %
              (per_slice, idle_slices, calls, busy_slices), flush=True)
        run.set_value(target, int_value=0)
        run.quit(timeout=300)
    finally:
        for client in extra:
            client.close()
        run.stop()
        if keep:
            print("  run folder kept: %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return per_slice, per_task


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    parser.add_argument("--keltrix", help="the keltrix to measure (default: the build's)")
    parser.add_argument("--dsp", help="the DSP stand-in (default: the build's)")
    parser.add_argument("--baseline", help="another keltrix measured in the same run, for the ratios")
    parser.add_argument("--patches", default="analog,organ,analog",
                        help="the patch of each of the three tracks: analog or organ")
    parser.add_argument("--seconds", type=float, default=10.0, help="wall time of the CPU figure")
    parser.add_argument("--call-seconds", type=float, default=5.0, help="wall time of each SetValue loop")
    parser.add_argument("--slice-seconds", type=float, default=2.0, help="ticks counted under callgrind, in seconds")
    parser.add_argument("--no-slice", action="store_true", help="skip the count under callgrind")
    parser.add_argument("--keep", action="store_true", help="keep the runs' folders")
    args = parser.parse_args()

    gpp = os.path.join(args.build, "application/JexBelvontaineApp/gpp")
    keltrix = args.keltrix or os.path.join(gpp, "keltrix")
    dsp = args.dsp or os.path.join(gpp, "JexBelvontaineDsp")
    for program in [keltrix, dsp] + ([args.baseline] if args.baseline else []):
        if not os.access(program, os.X_OK):
            sys.exit("not built: %s" % program)
    sys.path.insert(0, os.path.join(args.build, "python"))
    grind = not args.no_slice
    if grind and (shutil.which("valgrind") is None or shutil.which("callgrind_control") is None):
        sys.exit("valgrind (callgrind) is not installed; --no-slice skips that count")
    patches = [SLICE["PATCH_TYPES"][name] for name in args.patches.split(",")]

    measured = []
    for label, program in [("measured", keltrix)] + ([("baseline", args.baseline)] if args.baseline else []):
        print("%s: %s" % (label, program), flush=True)
        figures = measure_load(program, dsp, patches, args.seconds, args.call_seconds, args.keep)
        if grind:
            figures["slice"] = measure_slice(program, dsp, patches, args.slice_seconds, args.keep)
        measured.append((label, figures))

    print()
    print("tracks: %s, each with insert effects of types %s and its rack EQ on; SetValue on %s" %
          (args.patches, list(SLICE["INSERT_TYPES"]), PARAMETER_PATH))
    print("one tick: %.0f µs; the machine's other load counts in every figure" % TICK_US)
    print("%-9s %8s %8s %9s %9s %9s %9s %9s" % ("keltrix", "clients", "calls/s", "mean µs", "median µs",
                                              "p99 µs", "med tick", "p99 tick"))
    for label, figures in measured:
        for count in CLIENT_COUNTS:
            rate, mean, median, p99, _ = figures[count]
            print("%-9s %8d %8.0f %9.0f %9.0f %9.0f %9.2f %9.2f" % (label, count, rate, mean, median, p99,
                                                                    median / TICK_US, p99 / TICK_US))
    print()
    for label, figures in measured:
        print("%-9s CPU, loaded, no note: %.2f%% of a core (%s)" %
              (label, 100 * figures["cpu"], ", ".join("%s %.2f%%" % (name, 100 * share)
                                                       for name, share in figures["threads"][:6])))
        if "slice" in figures:
            per_slice, per_task = figures["slice"]
            print("%-9s slice: idle %.0f instructions, a value task %.0f more, a tick of three value tasks %.0f" %
                  (label, per_slice, per_task, per_slice + 3 * per_task))
    if len(measured) == 2:
        ours, theirs = measured[0][1], measured[1][1]
        print()
        print("ratio measured / baseline")
        print("  CPU share: %.3f" % (ours["cpu"] / theirs["cpu"] if theirs["cpu"] else float("nan")))
        for count in CLIENT_COUNTS:
            print("  %d client(s): calls a second %.3f, p99 %.3f" %
                  (count, ours[count][0] / theirs[count][0], ours[count][3] / theirs[count][3]))
        if "slice" in ours:
            print("  slice with three value tasks: %.3f" %
                  ((ours["slice"][0] + 3 * ours["slice"][1]) / (theirs["slice"][0] + 3 * theirs["slice"][1])))
    failed = sum(figures[count][4] for _, figures in measured for count in CLIENT_COUNTS)
    if failed:
        print("%d SetValue call(s) failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
