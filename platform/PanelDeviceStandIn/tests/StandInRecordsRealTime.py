"""The panel stand-in seen from the driver's side: a packet socket on
dev/hbx_panel; also a driver that opens the device before any control
client is there. Usage: StandInRecordsRealTime.py STAND_IN_PROGRAM"""

import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from panel_stand_in import DEVICE_PATH, PanelControl, PanelStandIn  # noqa: E402

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def record(code, p4=0, p5=0, p6=0, p7=0):
    return struct.pack(">I4B", code, p4, p5, p6, p7)


def receive(device, timeout=2.0):
    """One packet from the stand-in, or None."""
    if not select.select([device], [], [], timeout)[0]:
        return None
    return device.recv(4096)


def main(program):
    root = tempfile.mkdtemp(prefix="quorvane-panel-")
    panel = PanelStandIn(program, root)
    try:
        with open(os.path.join(root, "sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status")) as f:
            check(f.read().strip() == "d", "the keybed starts held in reset")
        check(panel.do("switch on 1") == "error no driver", "events need a driver")

        device = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        device.connect(os.path.join(root, DEVICE_PATH))
        panel.wait_for_driver()

        # Events, each one whole record.
        panel.act("switch on 7")
        check(receive(device) == bytes([0, 0, 0, 3, 0, 0, 0, 7]), "switch on 7")
        panel.act("encoder 2 -3")
        check(receive(device) == bytes([0, 0, 0, 6, 0, 0, 2, 0xFD]), "encoder 2 by -3")
        panel.act("analog 4 1023")
        check(receive(device) == bytes([0, 0, 0, 11, 0, 4, 3, 0xFF]), "analog 4 at 1023")
        panel.act("jack 2 1")
        check(receive(device) == bytes([0, 0, 0, 12, 0, 0, 0, 0x21]), "damper jack in")
        check(panel.do("key on 60 20") == "dropped", "keys dropped while the scan status reads d")
        panel.set_keybed_scanning(True)
        panel.act("key on 60 20")
        check(receive(device) == bytes([0, 0, 0, 1, 0, 0, 60, 20]), "key on 60, interval 20")
        panel.act("key off 60 30 143")
        check(receive(device) == bytes([0, 0, 0, 2, 0, 0x8F, 60, 30]), "key off with its status byte")
        block = bytes(range(64))
        panel.act("calibration parameter 3 " + block.hex())
        check(receive(device) == bytes([0, 0, 0, 15, 0, 0, 0, 3]) + block, "code 15 carries its 64 bytes")
        panel.act("calibration finished 1")
        check(receive(device) == bytes([0, 0, 0, 14, 0, 0, 0, 1]), "calibration finished")
        panel.act("raw fffffff6 01020304")
        check(receive(device) == bytes.fromhex("fffffff601020304"), "raw bytes as they are")
        panel.act("split 4 switch off 9")
        check(receive(device) == bytes([0, 0, 0, 5]), "a split record's first part alone")
        check(receive(device) == bytes([0, 0, 0, 9]), "then its rest")
        check(panel.do("encoder x").startswith("error"), "a bad line is an error")
        check(panel.do("calibration parameter 1 00").startswith("error"), "a short block is an error")

        # Commands: records taken apart, write sizes kept, requests answered.
        device.send(record(3, 0, 0, 0x5F, 5) + record(2, 0, 0, 127, 6) + record(1, 0, 0, 0xFF, 6))
        device.send(record(17, 0, 0, 0x5F, 0xAB) + record(21, 0, 0, (4 << 5) | 31, ord("-")))
        lcd = bytes([21, 0, 3, 4, 9, 7]) + b"Hello".ljust(16, b"\0")
        device.send(record(27, 0, 0, 0, 0) + lcd + record(27, 0, 0, 0, 32) + bytes([1, 40]))
        device.send(record(24, 0, 0, 0, 2) + block[::-1])
        device.send(record(15, 0, 0, (1 << 4) | 3, 90) + record(18, 0, 0, 1, 64) + record(26, 0, 0x89, 0x10, 0))
        device.send(record(12, 0, 0, 0, 7))
        check(receive(device) == bytes([0, 0, 0, 13, 0, 0, 1, 7]), "switch 7's status: pressed")
        device.send(record(6, 0, 0, 0, 4))
        check(receive(device) == bytes([0, 0, 0, 11, 0, 4, 3, 0xFF]), "analog 4's value")
        device.send(record(20, 0, 0, 0, 2))
        check(receive(device) == bytes([0, 0, 0, 12, 0, 0, 0, 0x21]), "damper jack status")
        device.send(record(22))
        check(receive(device) == bytes([0, 0, 0, 14, 0, 0, 0, 0]), "calibration started, then finished")
        device.send(record(23, 0, 0, 0, 2))
        check(receive(device) == bytes([0, 0, 0, 15, 0, 0, 0, 2]) + block[::-1], "the block last stored by 24")
        device.send(bytes(300))
        device.send(record(27, 0, 0, 0, 0) + bytes([21, 0]))

        state = panel.read()
        codes = [r["code"] for r in state["records"]]
        check(codes == [3, 2, 1, 17, 21, 27, 27, 24, 15, 18, 26, 12, 6, 20, 22, 23], "records in order: %s" % codes)
        check(state["writes"] == [24, 16, 40, 72, 24, 8, 8, 8, 8, 8, 300, 10], "write sizes: %s" % state["writes"])
        check(len(state["errors"]) == 2, "an oversized write and a cut payload are errors: %s" % state["errors"])
        leds = state["panel"]["leds"]
        check(leds["5"] == {"state": "blink", "brightness": 124, "rate": 2}, "LED 5 blinks at 2 Hz: %s" % leds)
        check(leds["6"]["state"] == "off" and leds["6"]["brightness"] == -1, "LED 6 off")
        check(state["panel"]["seven_segment"][2:5] == "AB-", "7-segment: %r" % state["panel"]["seven_segment"])
        check(state["panel"]["lcd"]["0"] == [{"x": 3, "y": 4, "text": "Hello"}], "LCD text")
        check(state["panel"]["lcd_contrast"]["0"] == 40, "LCD contrast")
        check(state["panel"]["bars"]["3"] == {"type": 1, "value": 90}, "bar 3")
        check(state["panel"]["volume_leds"]["1"] == 64, "volume LED 1")
        check(state["panel"]["cycle_leds"]["9"] == {"pattern": 1, "frequency_q12": 4096}, "cycling LED 9")
        check(state["records"][7]["payload"] == block[::-1].hex(), "code 24's payload taken apart")
        check(panel.read()["records"] == [], "a read returns what came since the last")

        # A driver that goes and one that comes.
        device.close()
        second = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        second.connect(os.path.join(root, DEVICE_PATH))
        status = panel.wait_for_driver(connections=2)
        check(status["keybed_scanning"], "scan status read back")
        second.send(record(8))
        check(panel.read_until(lambda records: len(records) >= 1)["records"][0]["code"] == 8, "second driver heard")
        second.close()
    finally:
        panel.stop()
        shutil.rmtree(root, ignore_errors=True)
    driver_before_any_client(program)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


def driver_before_any_client(program):
    """As keltrix opens it at start-up when nothing drives the panel yet."""
    root = tempfile.mkdtemp(prefix="quorvane-panel-first-")
    os.makedirs(os.path.join(root, "dev"))
    process = subprocess.Popen([program], env=dict(os.environ, QUORVANE_PLATFORM_ROOT=root), stdout=subprocess.PIPE,
                               text=True)
    try:
        check("ready" in process.stdout.readline(), "the stand-in starts")
        device = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        device.connect(os.path.join(root, DEVICE_PATH))
        control = PanelControl(root)
        check(control.wait_for_driver()["connections"] == 1, "the first driver is taken")
        control.act("switch on 7")
        check(receive(device) == bytes([0, 0, 0, 3, 0, 0, 0, 7]), "and hears the events")
        control.do("quit")
        control.close()
        device.close()
        check(process.wait(10) == 0, "the stand-in ends with 0")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
