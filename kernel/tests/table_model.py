#!/usr/bin/env python3
"""Checks the panel module's command and event conversion of every board
variant against an independent model of the conversion tables.

The model is written from the tables of the conversions (routing, LED
translation runs, controller messages, event records), not from the C code.
It drives the harness binary hbxsim: records are packed with struct, written
through the panel device, and the controller messages per channel and the
event records read back are compared with the model's.
"""
import random
import struct
import subprocess
import sys

NO = 0xFFFFFFFF

# ---- board model ---------------------------------------------------------------


class Channel:
    def __init__(self, name, scan, ls, ext, analog, plinth, multi, leds, switches, analogs,
                 encoders, displays=0, sensors=0, lcd=0, pattern=0):
        self.name = name
        self.scan = scan
        self.ls, self.ext, self.analog = ls, ext, analog
        self.plinth, self.multi = plinth, multi
        self.first_led, self.last_led = leds
        self.first_switch, self.last_switch = switches
        self.first_analog, self.last_analog = analogs
        self.first_encoder, self.last_encoder = encoders
        self.displays, self.sensors, self.lcd, self.pattern = displays, sensors, lcd, pattern
        self.digits = [0] * 4
        self.fonts = [0] * 6
        self.fw = 0xFFFF
        self.rev = 0


def R(a, b):
    return (a & NO, b & NO)


NONE_RANGE = (NO, NO)


def channels_for(product):
    one = lambda name, scan, ls, ext, an: Channel(name, scan, ls, ext, an, 0, 0, (0, 0), (0, 0), (0, 0), (0, 0))
    if product == 0:
        return [one("mainboard_cypress_com", 1, 0x80, 0x40, 0x80), one("panel_cypress_com", 1, 0, 0x40, 0)]
    if product in (1, 3):
        return [one("mainboard_cypress_com", 3, 0x100, 0x140, 0x80), one("panel_cypress_com", 3, 0x80, 0xC0, 0x40),
                one("panel_cypress_2_com", 3, 0, 0x40, 0)]
    if product in (2, 4):
        return [one("irq_event_com", 1, 0x80, 0, 0x80), one("panel_cypress_com", 1, 0, 0x40, 0)]
    if product in (6, 17):
        return [Channel("panel_cypress_2_com", 1, 0, 0x40, 0, 0, 1, R(2, 160), R(4, 42), R(3, 12), R(0, 0), displays=1),
                Channel("panel_cypress_3_com", 1, 0, 0x40, 0, 0, 1, R(161, 232), NONE_RANGE, R(13, 21), R(0, 0), sensors=1),
                Channel("panel_cypress_com", 1, 0, 0x40, 0, 0, 1, R(0, 1), R(0, 3), R(0, 2), R(0, 0))]
    if product == 16:
        return [Channel("panel_cypress_com", 1, 0, 0x40, 0, 0, 1, R(0, 1), R(0, 3), R(0, 2), R(0, 0))]
    if product == 18:
        return [Channel("panel_cypress_2_com", 1, 0, 0x40, 0, 1, 1, R(0, 35), R(0, 16), R(3, 8), R(0, 2), lcd=1),
                Channel("panel_cypress_3_com", 1, 0, 0x40, 0, 1, 1, R(36, 88), R(17, 31), NONE_RANGE, R(3, 7), pattern=1),
                Channel("panel_cypress_com", 1, 0, 0x40, 0, 1, 1, NONE_RANGE, NONE_RANGE, R(0, 2), NONE_RANGE)]
    raise ValueError(product)


def runs_table(runs):
    table = [None] * 256
    for first, last, code, index in runs:
        for k, led in enumerate(range(first, last + 1)):
            table[led] = (0xFF, 0) if code is None else (code, index + k)
    assert None not in table
    return table


JEX_PROTO2 = runs_table([(0, 1, 2, 0), (2, 65, 3, 0), (66, 67, None, 0), (68, 80, 3, 66), (81, 82, None, 0),
                         (83, 95, 3, 81), (96, 97, None, 0), (98, 110, 3, 96), (111, 112, None, 0),
                         (113, 136, 4, 72), (137, 160, 3, 135), (161, 232, 4, 0), (233, 233, 3, 159),
                         (234, 235, 2, 2), (236, 255, None, 0)])
PLINTH = runs_table([(0, 35, 5, 0), (36, 88, 6, 0), (89, 91, 2, 1), (92, 255, None, 0)])
JEX_NAMES = {2: "panel_cypress_com", 3: "panel_cypress_2_com", 4: "panel_cypress_3_com"}
PLINTH_NAMES = {2: "panel_cypress_com", 5: "panel_cypress_2_com", 6: "panel_cypress_3_com"}


def proto2(ch):
    return not ch.plinth and (ch.rev & 0xF0) == 0x20


def accepts(ch, value, kind):
    if not ch.multi:
        mask = ch.analog if kind == 1 else ch.ls
        return (value & mask) == mask
    inr = lambda v, a, b: a <= v <= b
    if kind == 0:
        if proto2(ch):
            return value <= 255 and JEX_NAMES.get(JEX_PROTO2[value][0]) == ch.name
        if ch.plinth:
            return value <= 255 and PLINTH_NAMES.get(PLINTH[value][0]) == ch.name
        return inr(value, ch.first_led, ch.last_led)
    if kind == 1:
        return inr(value, ch.first_analog, ch.last_analog)
    if kind == 2:
        return bool(ch.displays)
    if kind == 3:
        return bool(ch.displays) and value <= 3 and ch.digits[value] != 0xFF
    if kind == 4:
        return bool(ch.displays) and value <= 5 and ch.fonts[value] != 0xFF
    if kind == 5:
        return bool(ch.sensors)
    if kind == 6:
        return inr(value, ch.first_switch, ch.last_switch)
    if kind == 7:
        return (value == 0 and ch.lcd) or (value == 1 and ch.pattern)
    if kind == 8:
        if proto2(ch) or ch.plinth:
            return value <= 255 and ch.name == "panel_cypress_com"
        return inr(value, ch.first_led, ch.last_led)
    raise ValueError(kind)


def led_index(ch, led):
    if proto2(ch):
        return JEX_PROTO2[led][1]
    if ch.plinth:
        return PLINTH[led][1]
    return (led - ch.first_led) & 0xFF


class Board:
    def __init__(self, product):
        self.product = product
        self.channels = channels_for(product)
        self.plinth_table = product == 18
        self.leds = [0xFF] * 256
        self.sensors = [[-128] * 16 for _ in range(5)]
        self.pending = {}

    def channel(self, name):
        for ch in self.channels:
            if ch.name == name:
                return ch
        return None

    def route(self, target, value, kind):
        for ch in self.channels:
            if accepts(ch, value, kind):
                return ch
        return target

    # Returns (message bytes, target: None for all channels, payload length, skip).
    def convert(self, code, p, payload):
        p0, p1, p2 = p[0], p[1], p[2]
        target = None
        plinth_only = (27, 28)
        not_plinth = (29, 30, 31)
        if code in plinth_only and not self.plinth_table or code in not_plinth and self.plinth_table:
            return b"", None, 0, 0
        if code in (1, 2, 3):
            ch = self.route(None, p0, 0)
            self.leds[p0] = code - 1
            if ch is None:
                return b"", None, 0, 0
            if not ch.multi:
                msg = [bytes([0x80 | (p0 & 0x3F)]), bytes([0x40 | (p0 & 0x3F)]), bytes([0x04, p0 & 0x3F])][code - 1]
            else:
                idx = led_index(ch, p0)
                msg = [bytes([0x0E, idx, 0]), bytes([0x0E, idx, p1 or 1]), bytes([0x04, p1, idx])][code - 1]
            return msg, ch, 0, 0
        if code == 4:
            return bytes([0x04, 0x80 | (p0 & 0x3F)]), self.route(None, p0, 0), 0, 0
        if code in (6, 12):
            kind, first_attr, op = (1, "first_analog", 0x09) if code == 6 else (6, "first_switch", 0x0A)
            ch = self.route(None, p0, kind)
            if ch is None:
                return b"", None, 0, 0
            return bytes([op, ((p0 & 0x3F) - getattr(ch, first_attr)) & 0xFF]), ch, 0, 0
        if code == 8:
            return b"\x03", None, 0, 0
        if code == 15:
            return bytes([0x0F, p1, p0]), self.route(None, p1 & 0x0F, 5), 0, 0
        if code in (16, 20):
            return bytes([0x10 if code == 16 else 0x11, p0]), self.route(None, 0, 8), 0, 0
        if code == 17:
            ch = self.route(None, p1 >> 6, 3)
            c = p1
            if ch is not None and proto2(ch):
                c = ((p1 & 0x3F) + 64 * ch.digits[p1 >> 6]) & 0xFF
            return bytes([0x05, c, p0]), ch, 0, 0
        if code == 18:
            return bytes([0x06, p1, p0]), self.route(None, p1 & 3, 2), 0, 0
        if code == 19:
            return bytes([0x10, p0]), self.route(None, 0, 5), 0, 0
        if code == 21:
            ch = self.route(None, p1 >> 5, 4)
            if ch is not None and proto2(ch) and (p1 >> 5) <= 5:
                return bytes([0x20, ((p1 & 0x1F) + 32 * ch.fonts[p1 >> 5]) & 0xFF, p0]), ch, 0, 0
            return bytes([0x0F, p1, p0]), ch, 0, 0
        if code == 22:
            return b"\x50", self.route(None, 0, 5), 0, 0
        if code == 23:
            return bytes([0x51, p0]), self.route(None, 0, 5), 0, 0
        if code == 24:
            return bytes([0x52, p0]), self.route(None, 0, 5), 64, 0
        if code == 25:
            return b"\x18", None, 0, 0
        if code == 26:
            ch = self.route(None, p2 & 0x7F, 0)
            if ch is None or not ch.multi:
                return b"", None, 0, 0
            return bytes([0x21, ((p2 & 0x80) + led_index(ch, p2 & 0x7F)) & 0xFF, p1, p0]), ch, 0, 0
        if code == 27:
            ch = self.route(None, p1, 7)
            if payload:
                return bytes([0x22, p0]), ch, payload[0], 1
            return bytes([0x22, p0]), ch, 0, 0
        if code == 28:
            return bytes([0x23, p0]), self.route(None, p1, 7), 0, 0
        if code == 29:
            return bytes([0x53, p0]), self.route(None, 0, 5), 0, 0
        if code == 30:
            return b"\x54", self.route(None, 0, 5), 0, 0
        if code == 31:
            return bytes([0x19, p1, p0]), self.route(None, p1, 5), 0, 0
        return b"", None, 0, 0

    def write(self, data):
        """Model of one write call: (result, [(channel, bytes)])."""
        data = data[:256]
        writes = []
        pos = 0
        while pos < len(data):
            remaining = len(data) - pos
            if remaining < 8:
                return -1, writes
            code = data[pos + 3]
            p = [data[pos + 7], data[pos + 6], data[pos + 5], data[pos + 4]]
            payload = data[pos + 8:] if remaining > 8 else b""
            msg, target, length, skip = self.convert(code, p, payload)
            if 8 + skip + length > remaining:
                return -1, writes
            if len(msg) + length > 70:
                return -1, writes
            msg = msg + data[pos + 8 + skip:pos + 8 + skip + length]
            if msg:
                for ch in (self.channels if target is None else [target]):
                    writes.append((ch.name, msg))
            pos += 8 + skip + length
        return len(data), writes

    # ---- events ----------------------------------------------------------------

    def switch_number(self, ch, byte, extended):
        n = byte & 0x3F
        if ch is None:
            return n
        if not ch.multi:
            return n | ((ch.ext if extended else ch.ls) & 0xFF)
        return (n + ch.first_switch) & 0xFF

    def adapt(self, ch):
        p2 = proto2(ch)
        if ch.name == "panel_cypress_com":
            ch.digits, ch.fonts = [0xFF] * 4, [0xFF] * 6
        elif ch.name == "panel_cypress_2_com":
            if p2:
                ch.digits, ch.fonts = [0xFF, 0xFF, 0, 1], [0xFF, 0xFF, 0xFF, 0, 1, 2]
                ch.last_switch, ch.last_led = 43, 129
            else:
                ch.digits, ch.fonts = [0, 1, 2, 3], [0, 1, 2, 3, 4, 5]
        elif ch.name == "panel_cypress_3_com":
            if p2:
                ch.digits, ch.fonts = [0, 1, 0xFF, 0xFF], [0, 1, 2, 0xFF, 0xFF, 0xFF]
                ch.displays, ch.first_led, ch.last_led = 1, 130, 225
            else:
                ch.digits, ch.fonts = [0xFF] * 4, [0xFF] * 6

    def panel_message(self, ch, m):
        """One panel message: (length, events, payload length); None when no record matches."""
        b0 = m[0]
        b = lambda i: m[i]
        if b0 == 0x04:
            return 3, ("sys", 1, b(1) * 256 + b(2)), 0
        if b0 == 0x05:
            return 2, ("sys", 2, b(1)), 0
        if b0 == 0x0D:
            return 1, ("sys", 3, 0), 0
        if b0 == 0x07:
            return 2, ("sys", 4, b(1)), 0
        if b0 == 0x20:
            return 18, ("ad", b(1), 0, list(m[2:18])), 0
        if b0 == 0x21:
            return 10, ("ad", b(1) & 0x0F, 8 if b(1) & 0x10 else 0, list(m[2:10])), 0
        if b0 & 0xC0 == 0x40:
            return 1, ("evt", 3, self.switch_number(ch, b0, False)), 0
        if b0 & 0xC0 == 0x80:
            return 1, ("evt", 5, self.switch_number(ch, b0, False)), 0
        if b0 in (0x11, 0x10):
            return 2, ("evt", 3 if b0 == 0x11 else 5, self.switch_number(ch, b(1), True)), 0
        if b0 == 0x03:
            v = b(1)
            return 2, ("evt", 6, v & 0x7F if v & 0x80 else (0x100 - v) & 0xFF), 0
        if b0 & 0xD0 == 0xD0:
            enc = (b0 & 0x0F) + (ch.first_encoder if ch is not None and ch.multi else 0)
            return 2, ("evt", 6, (enc * 256 + b(1)) & NO), 0
        if b0 & 0xC0 == 0xC0:
            inp = b0 & 0x3F
            if ch is not None:
                inp = inp | ch.analog if not ch.multi else inp + ch.first_analog
            v = 512 if b(1) == 0x80 else (b(1) * 1023 + 127) // 255
            return 2, ("evt", 11, (inp * 65536 + v) & NO), 0
        if b0 == 0x08:
            return 2, ("evt", 12, b(1)), 0
        if b0 == 0x12:
            return 2, ("evt", 13, self.switch_number(ch, b(1), False) + (0x100 if b(1) & 0xC0 else 0)), 0
        if b0 == 0x3D:
            return 2, ("evt", 16, b(1)), 0
        if b0 == 0x3E:
            return 1, ("evt", 14, 0), 0
        if b0 == 0x3F:
            return 2, ("evt", 15, b(1)), 64
        return None

    def panel_data(self, name, chunk, out):
        """Bytes delivered on a panel channel; an incomplete message waits for the next delivery."""
        ch = self.channel(name)
        data = self.pending.pop(name, b"") + chunk
        pos = 0
        while pos < len(data):
            got = self.panel_message(ch, data[pos:] + bytes(80))
            if got is None:
                return
            length, what, payload = got
            if pos + length + payload > len(data):
                self.pending[name] = data[pos:]
                return
            if what[0] == "sys":
                _, code, value = what
                if ch is not None and code == 1:
                    ch.fw = value
                elif ch is not None and code == 2:
                    ch.rev = value & 0xFF
                    self.adapt(ch)
                elif code == 3:
                    for c in self.channels:
                        c.fw = 0xFFFF
            elif what[0] == "ad":
                _, board, first, values = what
                for i, v in enumerate(values):
                    if board < 5:
                        self.sensors[board][first + i] = v - 256 if v > 127 else v
            else:
                out.append((what[1], what[2]))
            body = data[pos + length:pos + length + payload]
            for i in range(0, payload, 8):
                out.append(struct.unpack(">II", body[i:i + 8]))
            pos += length + payload

    def keyboard_data(self, chunk, out):
        data = self.pending.pop("keyboard_scan", b"") + chunk
        pos = 0
        while pos < len(data):
            b0 = data[pos]
            remaining = len(data) - pos
            if b0 == 0xFE:
                pos += 1
                continue
            if remaining == 3:
                out.append((1 if b0 & 0x10 else 2, b0 << 16 | data[pos + 1] << 8 | data[pos + 2]))
                pos += 3
                continue
            if remaining < 2:
                self.pending["keyboard_scan"] = data[pos:]
                return
            out.append((1 if b0 < 0x80 else 2, (b0 & 0x7F) << 8 | data[pos + 1]))
            pos += 2


# ---- driving the harness ------------------------------------------------------------


class Sim:
    def __init__(self, binary, product):
        self.process = subprocess.Popen([binary, str(product)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\n")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def record(code, parameter, payload=b""):
    return struct.pack(">II", code, parameter) + payload


def parse_writes(answer):
    parts = answer.split(" ")
    writes = [(w.split(":")[0], bytes.fromhex(w.split(":")[1])) for w in parts[1:] if w]
    return int(parts[0]), writes


def read_events(sim):
    events = []
    while True:
        answer = sim.ask("read 512")
        count, _, hexdata = answer.partition(" ")
        if int(count) <= 0:
            return events
        data = bytes.fromhex(hexdata)
        events += [struct.unpack(">II", data[i:i + 8]) for i in range(0, len(data), 8)]


FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append(f"{what}: got {got!r}, expected {expected!r}")


def random_record(rng, board):
    code = rng.choice(list(range(0, 34)) + [0xFF, 0x121])
    parameter = rng.getrandbits(32)
    if rng.random() < 0.5:
        parameter &= 0xFFFF
    payload = b""
    if code == 24:
        payload = bytes(rng.getrandbits(8) for _ in range(64))
    elif code & 0xFF == 27 and rng.random() < 0.8:
        n = rng.randrange(0, 80)
        payload = bytes([n]) + bytes(rng.getrandbits(8) for _ in range(rng.choice([n, n, max(0, n - 3)])))
    return record(code, parameter, payload)


def panel_message_bytes(rng):
    b0 = rng.randrange(256)
    length = {0x04: 3, 0x20: 18, 0x21: 10, 0x3F: 66}.get(b0, 2)
    if b0 in (0x0D, 0x3E) or b0 & 0xC0 in (0x40, 0x80):
        length = 1
    return bytes([b0]) + bytes(rng.getrandbits(8) for _ in range(length - 1))


def run_variant(binary, product, seed, with_revisions):
    rng = random.Random(seed)
    board = Board(product)
    sim = Sim(binary, product)
    tag = f"product {product}{' after revisions' if with_revisions else ''}"

    check(f"{tag} channel order", [c.split(":")[0] for c in sim.ask("channels").split(" ")],
          [c.name for c in board.channels])

    if with_revisions:
        for ch in board.channels:
            rev = rng.choice([0x20, 0x21, 0x2F, 0x10, 0x30])
            sim.ask(f"inject {ch.name} 05{rev:02x}")
            board.panel_data(ch.name, bytes([0x05, rev]), [])

    # Single records of every code with random parameters.
    for _ in range(600):
        data = random_record(rng, board)
        expected = board.write(data)
        got = parse_writes(sim.ask("write " + data.hex()))
        check(f"{tag} write {data.hex()}", got, expected)

    # Several records in one write, cut anywhere.
    for _ in range(200):
        data = b"".join(random_record(rng, board) for _ in range(rng.randrange(1, 6)))
        if rng.random() < 0.3:
            data = data[:rng.randrange(1, len(data) + 1)]
        expected = board.write(data)
        got = parse_writes(sim.ask("write " + data.hex()))
        check(f"{tag} batch {data.hex()}", got, expected)

    # Panel messages, whole and in chunks the test chooses.
    for _ in range(200):
        ch = rng.choice(board.channels)
        stream = b"".join(panel_message_bytes(rng) for _ in range(rng.randrange(1, 5)))
        cuts = sorted(rng.sample(range(1, len(stream)), min(rng.randrange(0, 4), len(stream) - 1)))
        expected = []
        for a, b in zip([0] + cuts, cuts + [len(stream)]):
            board.panel_data(ch.name, stream[a:b], expected)
            sim.ask(f"inject {ch.name} {stream[a:b].hex()}")
        got = read_events(sim)
        check(f"{tag} events {ch.name} {stream.hex()} cut at {cuts}", got, expected)

    check(f"{tag} versions", sim.ask("channels"),
          " ".join(f"{c.name}:{c.fw}:{c.rev}" for c in board.channels))
    for b in range(6):
        for s in (0, 7, 8, 15):
            expected = f"{board.sensors[b][s]:+04d}" if b < 5 else ""
            check(f"{tag} sensor {b} {s}", sim.ask(f"sensor {b} {s}"), expected)

    # Keybed bytes; only the one-byte boards have the keybed channel.
    if product in (0, 1, 2, 3, 4):
        for _ in range(150):
            data = bytes(rng.choice([0xFE, rng.randrange(256)]) for _ in range(rng.randrange(1, 8)))
            expected = []
            board.keyboard_data(data, expected)
            sim.ask(f"inject keyboard_scan {data.hex()}")
            got = read_events(sim)
            check(f"{tag} keybed {data.hex()}", got, expected)
    sim.close()


def main():
    binary = sys.argv[1]
    for index, product in enumerate([0, 1, 2, 3, 4, 6, 16, 17, 18]):
        run_variant(binary, product, 1000 + index, False)
        run_variant(binary, product, 2000 + index, True)
    for failure in FAILURES[:30]:
        print(failure)
    if FAILURES:
        print(f"{len(FAILURES)} mismatches")
        return 1
    print("all conversions match the table model")
    return 0


if __name__ == "__main__":
    sys.exit(main())
