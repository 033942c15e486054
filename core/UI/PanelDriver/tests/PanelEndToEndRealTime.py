"""The panel path on a PC, end to end: the stand-in program, the real driver
polled on a "High Priority" pool inside the probe program, which prints each
event as JSON and answers switches and encoders with LED records.
Usage: PanelEndToEndRealTime.py STAND_IN_PROGRAM PROBE_PROGRAM"""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../platform/PanelDeviceStandIn"))

from panel_stand_in import PanelStandIn  # noqa: E402

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def main(stand_in_program, probe_program):
    root = tempfile.mkdtemp(prefix="quorvane-panel-")
    panel = PanelStandIn(stand_in_program, root)
    lines = queue.Queue()

    def next_event():
        try:
            return json.loads(lines.get(timeout=5))
        except queue.Empty:
            return None

    probe = None
    try:
        probe = subprocess.Popen([probe_program], env=dict(os.environ, QUORVANE_PLATFORM_ROOT=root),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=lambda: [lines.put(line) for line in probe.stdout], daemon=True).start()
        check(next_event() == {"open": True}, "the probe's driver opened the device")
        panel.wait_for_driver()

        panel.act("switch on 7")
        check(next_event() == {"switch_event": {"type": "TYPE_ON", "switch_id": 7}}, "switch 7 pressed")
        check(panel.do("key on 60 20") == "dropped", "no key while the keybed is held in reset")
        panel.set_keybed_scanning(True)
        panel.act("key on 60 20")
        key = next_event()
        check(key is not None and key.get("keyboard_event", {}).get("type") == "TYPE_ON"
              and key["keyboard_event"]["note"] == 60 and key["keyboard_event"]["keyboard_id"] == 0
              and 1 <= key["keyboard_event"]["velocity"] <= 127, "key 60 on with a velocity: %s" % key)
        panel.act("key off 60 20")
        off = next_event()
        check(off is not None and off["keyboard_event"]["type"] == "TYPE_OFF", "key 60 off: %s" % off)
        panel.act("encoder 2 -3")
        check(next_event() == {"encoder_event": {"encoder_id": 2, "value": -3}}, "encoder 2 by -3")
        panel.act("split 4 switch off 7")
        check(next_event() == {"switch_event": {"type": "TYPE_OFF", "switch_id": 7}}, "a split record, once")

        state = panel.read_until(lambda records: len(records) >= 3)
        records = [(r["code"], r["p"]) for r in state["records"]]
        check(records == [(2, [0, 0, 127, 7]), (15, [0, 0, 0x12, 0xFD]), (1, [0, 0, 127, 7])],
              "the probe's LED records: %s" % records)
        check(state["panel"]["leds"]["7"]["state"] == "off", "LED 7 off again")
        check(state["panel"]["bars"]["2"] == {"type": 1, "value": 0xFD}, "LED bar 2")
        check(state["errors"] == [], "no malformed writes: %s" % state["errors"])

        # Noise and a device that goes away: the probe lives on.
        panel.act("raw 0000001400000000 ffffffff00000000 7fffffff01020304")
        panel.act("switch on 3")
        check(next_event() == {"switch_event": {"type": "TYPE_ON", "switch_id": 3}}, "events after noise")
        panel.stop()
        probe.stdin.close()
        check(probe.wait(10) == 0, "the probe closes and ends")
    finally:
        if probe is not None and probe.poll() is None:
            probe.kill()
        panel.stop()
    shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
