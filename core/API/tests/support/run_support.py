"""Waiting, port choice, the platform root, the checks and the exit code
shared by the scripts that run keltrix."""

import os
import shutil
import socket
import time

# The checks that failed in this script, in order.
failures = []


def check(condition, text):
    """Counts and prints a failed check; returns the condition."""
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)
    return condition


def outcome(folders, *out_paths):
    """The script's exit code: with failed checks the runs' output files are
    printed and it is 1; else the runs' folder (or list of folders) is
    removed and it is 0."""
    if failures:
        for path in out_paths:
            with open(path, errors="replace") as f:
                print(f.read())
        print("%d failure(s)" % len(failures))
        return 1
    for folder in [folders] if isinstance(folders, str) else folders:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


def make_platform_root(root):
    """The platform root of a PC run: the board's devices keltrix opens."""
    os.makedirs(os.path.join(root, "dev"), exist_ok=True)
    for device in ("i2c-1", "pvn_dev"):
        open(os.path.join(root, "dev", device), "w").close()


def keltrix_environment(root, **settings):
    """This environment without its own QUORVANE_ settings, keltrix's
    platform root set to `root`, and the given settings."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("QUORVANE_")}
    environment.update(QUORVANE_PLATFORM_ROOT=root, AVAHI_COMPAT_NOWARN="1")
    environment.update(settings)
    return environment


def free_port_pair():
    """A port whose successor is free too: the server and its publisher."""
    for _ in range(100):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        if port >= 65535:
            continue
        try:
            with socket.socket() as a, socket.socket() as b:
                a.bind(("0.0.0.0", port))
                b.bind(("0.0.0.0", port + 1))
            return port
        except OSError:
            continue
    raise RuntimeError("no free port pair")


def wait_for(path, text, timeout=60):
    """Whether the file shows the text within the time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path, errors="replace") as f:
            if text in f.read():
                return True
        time.sleep(0.05)
    return False


def eventually(condition, timeout=20.0):
    """The condition's first true value within the time, else its last."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    return condition()
