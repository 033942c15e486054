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
    idle (before and after) and while three clients set the value. A value
    task costs what the slice's task queue runs beyond its idle cost, per
    task; a tick of three value tasks is the idle slice and three of them.
    The whole slice's cost beyond idle, per task, is printed too: it holds
    the task's later work in the slice, and the idle slice's drift.

Usage: bench/api-load.py [--build DIR] [--keltrix PROGRAM] [--baseline PROGRAM]
                         [--seconds 10] [--call-seconds 5] [--slice-seconds 3] [--no-slice]
Takes about a minute and a half per keltrix, most of it under callgrind.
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
# The performance, how it is built and the callgrind helpers are
# slice-instructions.py's.
SLICE = runpy.run_path(os.path.join(HERE, "slice-instructions.py"), run_name="slice_instructions")

TICK_US = 1333.0
# An integer of the performance whose change is a value task on the slice.
PARAMETER_PATH = "|Current Performance|Object|Octave Shift"
PARAMETER_VALUES = (0, 1)
CLIENT_COUNTS = (1, 3, 8)
# Where the slice runs the tasks handed to it, and the value task itself.
TASK_QUEUE_FUNCTION = "Quorvane::TaskQueue::ExecuteAll"
VALUE_TASK_FUNCTION = "Quorvane::ObjectServiceImpl::DoSetValue"


def cpu_seconds(stat_path):
    """(name, user plus system seconds) in a /proc stat file."""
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


def cpu_shares(pids, seconds):
    """Each process's share of one core over the same `seconds` of wall
    time, and its busy threads': [(share, [(thread name, share)], busiest
    first)]."""
    before = [(cpu_seconds("/proc/%d/stat" % pid)[1], thread_seconds(pid)) for pid in pids]
    wall_before = time.monotonic()
    time.sleep(seconds)
    after = [(cpu_seconds("/proc/%d/stat" % pid)[1], thread_seconds(pid)) for pid in pids]
    wall = time.monotonic() - wall_before
    out = []
    for (process_before, threads_before), (process_after, threads_after) in zip(before, after):
        threads = {}
        for task, (name, seconds_after) in threads_after.items():
            share = (seconds_after - threads_before.get(task, (name, 0.0))[1]) / wall
            threads[name] = threads.get(name, 0.0) + share
        busy = sorted(((name, share) for name, share in threads.items() if share > 0), key=lambda item: -item[1])
        out.append(((process_after - process_before) / wall, busy))
    return out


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
    times = [[] for _ in clients]
    failures = [0] * len(clients)
    window = {}

    def open_window():
        window["begin"] = time.perf_counter_ns()
        window["end"] = window["begin"] + int(seconds * 1e9)

    # The window opens once every client is connected and warm.
    start = threading.Barrier(len(clients), action=open_window)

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
    for thread in threads:
        thread.join(seconds + 120)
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


def measure_load(programs, dsp, patches, seconds, call_seconds, keep):
    """For each program: {"cpu": share, "threads": [(name, share)],
    clients: (calls a second, mean, median, p99 µs, failures)}. The programs
    run side by side, so that the machine's load weighs on each the same:
    their CPU shares over one window, their SetValue loops in turns."""
    from keltrix_run import KeltrixRun
    from run_support import eventually

    folders = [tempfile.mkdtemp(prefix="api-load-") for _ in programs]
    runs = []
    extra = []
    figures = [{} for _ in programs]
    try:
        for keltrix, folder in zip(programs, folders):
            runs.append(KeltrixRun(keltrix, dsp, folder))
        targets = []
        for run in runs:
            if not run.connect():
                sys.exit("keltrix did not start; see %s" % run.out_path)
            SLICE["build_performance"](run, patches)
            targets.append(run.object_id(PARAMETER_PATH))
            if targets[-1] is None:
                sys.exit("no %s" % PARAMETER_PATH)
        # The tracks' new types and effects settle before the idle figure.
        for run in runs:
            start = SLICE["dsp_ticks"](run.root)
            eventually(lambda: SLICE["dsp_ticks"](run.root) >= start + 1500, 60)
        for each, (share, threads) in zip(figures, cpu_shares([run.program.pid for run in runs], seconds)):
            each["cpu"], each["threads"] = share, threads
        print("  loaded, no note: %s of a core" % ", ".join("%.2f%%" % (100 * each["cpu"]) for each in figures),
              flush=True)
        extra = [[own_connection(run) for _ in range(max(CLIENT_COUNTS) - 1)] for run in runs]
        for count in CLIENT_COUNTS:
            for run, target, own, each in zip(runs, targets, extra, figures):
                every, calls, wall, failures = set_value_loop([run.client] + own[:count - 1], target, call_seconds)
                each[count] = (calls / wall, statistics.mean(every) if every else float("nan"),
                               percentile(every, 0.5), percentile(every, 0.99), failures)
                print("  %d client(s): %d calls in %.1f s, %d failed" % (count, calls, wall, failures), flush=True)
        for run, target in zip(runs, targets):
            run.set_value(target, int_value=0)
            run.quit()
    finally:
        for client in [client for own in extra for client in own]:
            client.close()
        for run in runs:
            run.stop()
        for folder in folders:
            if keep:
                print("  run folder kept: %s" % folder)
            else:
                shutil.rmtree(folder, ignore_errors=True)
    return figures


def call_costs(path, function):
    """(calls, inclusive instructions) of the calls of `function` (a name
    callgrind prints, to its opening bracket) in one dump."""
    calls = 0
    instructions = 0
    with open(path) as f:
        lines = f.read().splitlines()
    for index, line in enumerate(lines[:-2]):
        if line.startswith("cfn=") and line[len("cfn="):].split("(", 1)[0] == function and \
                lines[index + 1].startswith("calls="):
            calls += int(lines[index + 1][len("calls="):].split()[0])
            instructions += int(lines[index + 2].split()[1])
    return calls, instructions


def measure_slice(keltrix, dsp, patches, seconds, keep):
    """Under callgrind: (idle instructions a slice, a value task's
    instructions as the slice's task queue runs it, the slice's instructions
    beyond idle a value task)."""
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
            """((instructions, slices), (queue runs, their instructions),
            value tasks, what `during` returned) of the slices run while
            `during` runs."""
            before = grind.dumps()
            grind.control(pid, "--zero")
            result = during()
            grind.control(pid, "--dump")
            eventually(lambda: len(grind.dumps() - before) > 0, 60)
            new = sorted(grind.dumps() - before)
            if not new:
                sys.exit("callgrind wrote no dump")
            return (SLICE["slice_figures"](new[-1]), call_costs(new[-1], TASK_QUEUE_FUNCTION),
                    call_costs(new[-1], VALUE_TASK_FUNCTION)[0], result)

        def ticks(count):
            start = SLICE["dsp_ticks"](run.root)
            eventually(lambda: SLICE["dsp_ticks"](run.root) >= start + count, 120)

        grind.control(pid, "--instr=on")
        ticks(750)
        extra = [own_connection(run) for _ in range(2)]
        # Idle before and after, so that a drift of the idle slice's cost
        # counts less as the tasks'; three clients keep up to three value
        # tasks waiting for each slice.
        (idle, idle_slices), (idle_runs, idle_queue), _, _ = collected(lambda: ticks(int(seconds * 750)))
        (busy, busy_slices), (busy_runs, busy_queue), tasks, (_, _, _, failures) = collected(
            lambda: set_value_loop([run.client] + extra, target, seconds))
        (idle_after, slices_after), (after_runs, after_queue), _, _ = collected(lambda: ticks(int(seconds * 750)))
        grind.control(pid, "--instr=off")
        if failures or not idle_slices or not slices_after or not busy_slices or not tasks:
            sys.exit("the slice was not measured: %d failed calls, %d slices, %d value tasks" %
                     (failures, idle_slices, tasks))
        print("  instructions a slice: idle %.0f, %d value tasks in %d slices %.0f, idle again %.0f"
              % (idle / idle_slices, tasks, busy_slices, busy / busy_slices, idle_after / slices_after), flush=True)
        per_slice = (idle + idle_after) / (idle_slices + slices_after)
        idle_queue_run = (idle_queue + after_queue) / max(1, idle_runs + after_runs)
        per_task = (busy_queue - idle_queue_run * busy_runs) / tasks
        per_task_whole = (busy - per_slice * busy_slices) / tasks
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
    return per_slice, per_task, per_task_whole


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
    parser.add_argument("--slice-seconds", type=float, default=3.0, help="ticks counted under callgrind, in seconds")
    parser.add_argument("--no-slice", action="store_true", help="skip the count under callgrind")
    parser.add_argument("--keep", action="store_true", help="keep the runs' folders")
    args = parser.parse_args()

    keltrix, dsp = SLICE["built_programs"](args)
    grind = not args.no_slice
    if grind and (shutil.which("valgrind") is None or shutil.which("callgrind_control") is None):
        sys.exit("valgrind (callgrind) is not installed; --no-slice skips that count")
    patches = [SLICE["PATCH_TYPES"][name] for name in args.patches.split(",")]

    programs = [("measured", keltrix)] + ([("baseline", args.baseline)] if args.baseline else [])
    for label, program in programs:
        print("%s: %s" % (label, program), flush=True)
    loads = measure_load([program for _, program in programs], dsp, patches, args.seconds, args.call_seconds,
                         args.keep)
    measured = [(label, figures) for (label, _), figures in zip(programs, loads)]
    if grind:
        for (label, program), (_, figures) in zip(programs, measured):
            print("%s under callgrind" % label, flush=True)
            figures["slice"] = measure_slice(program, dsp, patches, args.slice_seconds, args.keep)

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
            per_slice, per_task, per_task_whole = figures["slice"]
            print("%-9s slice: idle %.0f instructions, a value task %.0f in the task queue (%.0f by the whole "
                  "slice, with its drift), a tick of three value tasks %.0f" %
                  (label, per_slice, per_task, per_task_whole, per_slice + 3 * per_task))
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
