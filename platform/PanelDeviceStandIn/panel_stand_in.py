#!/usr/bin/env python3
"""The script side of the PC panel stand-in (PanelDeviceStandIn).

As a module (the tests share it):

    panel = PanelStandIn(program, platform_root)   # starts the program
    panel.wait_for_driver()
    panel.do("switch on 7")                         # one action, its answer
    state = panel.read()                            # records, writes, panel
    panel.set_keybed_scanning(True)                 # writes "e" as the panel app does
    panel.stop()

From a shell, against a running stand-in (scripts/run-keltrix starts one):

    panel_stand_in.py PLATFORM_ROOT ACTION...       # e.g. "switch on 7" read
    panel_stand_in.py PLATFORM_ROOT digits          # the six digits as the factory test writes them
    panel_stand_in.py PLATFORM_ROOT displays        # the product's four displays
    panel_stand_in.py PLATFORM_ROOT leds            # the LEDs that are not off, with their state
"""

import json
import os
import socket
import subprocess
import sys
import time

CONTROL_PATH = "dev/hbx_panel-control"
DEVICE_PATH = "dev/hbx_panel"
SCAN_STATUS_PATH = "sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status"


# The factory test writes the six 7-segment digits segment by segment, LEDs
# 113 to 160, eight a digit (segments a to g, then the point), with these
# glyphs: the hexadecimal digits, then the letters, whose A to F are the
# digits' own; the note names are letters with the point for a sharp.
FACTORY_DIGIT_GLYPHS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg", "6": "acdefg",
    "7": "abc", "8": "abcdefg", "9": "abcdfg",
    "A": "abcefg", "B": "cdefg", "C": "adef", "D": "bcdeg", "E": "adefg", "F": "aefg", "G": "acdef",
    "H": "cefg", "I": "c", "J": "bcde", "K": "acefg", "L": "def", "M": "abcef", "N": "ceg", "O": "cdeg",
    "P": "abefg", "Q": "abdefg", "R": "eg", "S": "cdfg", "T": "defg", "U": "cde", "V": "bcdef",
    "W": "bcdefg", "X": "bcefg", "Y": "bcdfg", "Z": "abde",
}
FACTORY_FIRST_DIGIT_LED = 113
_FACTORY_BY_SEGMENTS = {frozenset(segments): glyph for glyph, segments in FACTORY_DIGIT_GLYPHS.items()}


def factory_digits(leds):
    """The text of the six digits from a panel's "leds" (LED number, as text
    or integer, to its state): each digit's glyph, " " when dark and "?" for
    a pattern of no glyph, followed by "." when its point is lit."""
    def lit(led):
        value = leds.get(str(led), leds.get(led))
        if value is None:
            return False
        state = value["state"] if isinstance(value, dict) else value[0]
        return state != "off"

    text = ""
    for digit in range(6):
        base = FACTORY_FIRST_DIGIT_LED + 8 * digit
        segments = frozenset("abcdefg"[k] for k in range(7) if lit(base + k))
        text += _FACTORY_BY_SEGMENTS.get(segments, "?") if segments else " "
        if lit(base + 7):
            text += "."
    return text


# The product's four 7-segment displays: segments a to g of each glyph
# (anything else is blank), and each display's first LED and number of
# digits, eight LEDs a digit (segments a to g, then the dot).
PRODUCT_GLYPHS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg", "6": "acdefg",
    "7": "abcf", "8": "abcdefg", "9": "abcdfg", "A": "abcefg", "C": "adef", "E": "adefg", "F": "aefg",
    "G": "acdef", "J": "bcde", "K": "acefg", "L": "def", "M": "abcef", "P": "abefg", "Q": "abdefg",
    "S": "cdfg", "V": "bcdef", "W": "bcdefg", "X": "bcefg", "Z": "abde", "b": "cdefg", "c": "deg",
    "d": "bcdeg", "h": "cefg", "i": "c", "j": "bcd", "n": "ceg", "o": "cdeg", "q": "abcfg", "r": "eg",
    "t": "defg", "u": "cde", "w": "bdf", "y": "bcdfg",
}
PRODUCT_DISPLAYS = {"organ": (113, 2), "electric piano": (129, 1), "acoustic piano": (137, 1),
                    "key/layer": (145, 2)}
_PRODUCT_BY_SEGMENTS = {}
for _glyph, _segments in PRODUCT_GLYPHS.items():
    _PRODUCT_BY_SEGMENTS.setdefault(frozenset(_segments), _glyph)


def _led_lit(leds, led):
    """Whether a LED is not off, in a panel's "leds" (number as text or
    integer, to a state record or a (state, brightness) pair)."""
    value = leds.get(str(led), leds.get(led))
    if value is None:
        return False
    state = value["state"] if isinstance(value, dict) else value[0]
    return state != "off"


def product_digit_text(lit):
    """The glyph that a digit's lit segments (a set of "a".."g") show; " "
    when dark, "?" for a pattern of no glyph."""
    if not lit:
        return " "
    return _PRODUCT_BY_SEGMENTS.get(frozenset(lit), "?")


def product_displays(leds):
    """The product's four displays' text by name, each digit followed by "."
    when its dot is lit."""
    texts = {}
    for name, (first, digits) in PRODUCT_DISPLAYS.items():
        text = ""
        for digit in range(digits):
            base = first + 8 * digit
            text += product_digit_text({"abcdefg"[i] for i in range(7) if _led_lit(leds, base + i)})
            if _led_lit(leds, base + 7):
                text += "."
        texts[name] = text
    return texts


class PanelError(Exception):
    pass


class PanelControl:
    """A connection to the control socket of a running stand-in."""

    def __init__(self, platform_root, timeout=5.0):
        self.platform_root = platform_root
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(timeout)
        self.socket.connect(os.path.join(platform_root, CONTROL_PATH))
        self.pending = b""

    def close(self):
        self.socket.close()

    def do(self, line):
        """Performs one action line; returns the answer line."""
        self.socket.sendall(line.encode() + b"\n")
        while b"\n" not in self.pending:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise PanelError("stand-in closed the control connection")
            self.pending += chunk
        answer, self.pending = self.pending.split(b"\n", 1)
        return answer.decode()

    def act(self, line):
        """Performs an action that must succeed."""
        answer = self.do(line)
        if answer != "ok":
            raise PanelError("%r: %s" % (line, answer))

    def read(self):
        """Command records and write sizes since the last read, and the panel."""
        return json.loads(self.do("read"))

    def panel(self):
        return json.loads(self.do("panel"))

    def status(self):
        return json.loads(self.do("status"))

    def wait_for_driver(self, timeout=10.0, connections=1):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.status()
            if status["connected"] and status["connections"] >= connections:
                return status
            time.sleep(0.02)
        raise PanelError("no driver opened the panel device")

    def set_keybed_scanning(self, enabled):
        with open(os.path.join(self.platform_root, SCAN_STATUS_PATH), "w") as f:
            f.write("e" if enabled else "d")

    def read_until(self, predicate, timeout=5.0):
        """Reads until the records gathered satisfy the predicate; returns
        the records, the write sizes and the last panel."""
        deadline = time.monotonic() + timeout
        records, writes, errors = [], [], []
        while True:
            state = self.read()
            records += state["records"]
            writes += state["writes"]
            errors += state["errors"]
            if predicate(records) or time.monotonic() > deadline:
                return {"records": records, "writes": writes, "errors": errors, "panel": state["panel"]}
            time.sleep(0.02)


class PanelStandIn(PanelControl):
    """The stand-in program started on a platform root, with its control."""

    def __init__(self, program, platform_root, timeout=5.0):
        os.makedirs(os.path.join(platform_root, "dev"), exist_ok=True)
        environment = dict(os.environ, QUORVANE_PLATFORM_ROOT=platform_root)
        self.process = subprocess.Popen([program], env=environment, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline()
        if "ready" not in ready:
            self.process.kill()
            raise PanelError("stand-in did not start: %r" % ready)
        PanelControl.__init__(self, platform_root, timeout)

    def stop(self):
        try:
            self.do("quit")
        except (OSError, PanelError):
            pass
        self.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip())
        return 2
    control = PanelControl(arguments[0])
    for line in arguments[1:]:
        if line == "digits":
            print(factory_digits(control.panel()["leds"]))
        elif line == "displays":
            for name, text in product_displays(control.panel()["leds"]).items():
                print("%-15s [%s]" % (name, text))
        elif line == "leds":
            leds = control.panel()["leds"]
            lit = sorted((int(led), value) for led, value in leds.items() if value.get("state") != "off")
            print(" ".join("%d:%s%s" % (led, value["state"], "/%d" % value["brightness"] if "brightness" in value
                                        else "") for led, value in lit) or "(all off)")
        else:
            print(control.do(line))
    control.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
