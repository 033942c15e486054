"""keltrix with the PC panel stand-in, as scripts/run-keltrix starts them:
keltrix opens the panel device at start-up, takes events (noise included),
lives through the device going away and closes it when it shuts down.
Usage: KeltrixPanelRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM"""

import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../../platform/PanelDeviceStandIn"))
sys.path.insert(0, os.path.join(HERE, "../../../../core/API/tests/support"))

from panel_stand_in import PanelStandIn  # noqa: E402
from run_support import check, keltrix_environment, make_platform_root, outcome, wait_for  # noqa: E402


def main(keltrix, dsp, stand_in):
    folder = tempfile.mkdtemp(prefix="quorvane-keltrix-panel-")
    root = os.path.join(folder, "platform-root")
    make_platform_root(root)
    environment = keltrix_environment(root, QUORVANE_ENABLE_SERVER="0")
    panel = PanelStandIn(os.path.abspath(stand_in), root)
    out_path = os.path.join(folder, "stdout")
    program = None
    try:
        with open(out_path, "w") as out:
            program = subprocess.Popen([os.path.abspath(keltrix), os.path.abspath(dsp)], cwd=folder,
                                       env=environment, stdout=out, stderr=subprocess.STDOUT)
        check(panel.wait_for_driver(timeout=30)["connections"] == 1, "keltrix opened the panel device")
        check(wait_for(out_path, "Initialized CPU Info."), "keltrix started")
        # The panel application reads the first mode, 17, through its
        # in-process client although the network server is off; the switch
        # darkens the LEDs, the preload's set lights its display, and knobs 3
        # and 4 are asked.
        start = panel.read_until(lambda records: any(r["code"] == 6 and r["p"][3] == 4 for r in records),
                                 timeout=30)
        codes = [(r["code"], r["p"][3]) for r in start["records"] if r["code"] in (1, 2, 6, 8)]
        # The launch darkens the panel too, before the application exists.
        darkened = next((i for i, c in enumerate(codes) if c[0] != 8), len(codes))
        check(darkened in (1, 2) and codes[-2:] == [(6, 3), (6, 4)] and
              all(c[0] in (1, 2) for c in codes[darkened:-2]),
              "the start: all LEDs off, the preload's LEDs, knobs 3 and 4 asked: %s" % codes)
        panel.set_keybed_scanning(True)
        for line in ("switch on 7", "key on 60 20", "key off 60 20", "encoder 2 -3", "switch off 7",
                     "analog 1 512", "jack 0 1", "calibration parameter 1", "split 4 switch on 8",
                     "raw 0000001100000000 fffffffe01020304 00000001"):
            check(panel.do(line) == "ok", "keltrix took " + line)
        time.sleep(0.5)
        check(program.poll() is None, "keltrix runs on after the events")
        check(panel.read()["errors"] == [], "no malformed writes from keltrix")

        panel.stop()
        time.sleep(0.5)
        check(program.poll() is None, "keltrix runs on without its panel device")
        program.send_signal(signal.SIGINT)
        check(program.wait(60) == 0, "keltrix shuts down on SIGINT")
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        panel.stop()
    return outcome(folder, out_path)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
