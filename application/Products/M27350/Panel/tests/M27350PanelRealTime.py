"""keltrix's panel application seen from outside: the first mode switch at
start, values read and written by path, the playing mode's LEDs, the knob
positions each build asks for, and the bend lever's, a touch bar's, the
organ manual switch's and the scene and bank switches' copies on the
External MIDI outputs, the USB and the serial port's pipes.
Usage: M27350PanelRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

from m27350_panel_rig import PanelRig, asked_for_knob_4, check, finish  # noqa: E402
from run_support import eventually, failures  # noqa: E402

# The External MIDI outputs of a PC run: the "USB MIDI" and "Serial MIDI #0" pipes.
MIDI_OUTPUTS = ("dev/usb-midi-out", "dev/serial-midi-out")


def after_last_all_off(records):
    codes = [(r["code"], r["p"][2], r["p"][3]) for r in records if r["code"] in (1, 2, 6, 8)]
    last = max((i for i, c in enumerate(codes) if c[0] == 8), default=0)
    return codes[last:]


def build_asking_for_knob_4(records):
    """The commands of the build that ends with the first request for knob 4,
    from its all-off on. A running mode's own lamps (the preload meter's
    bars, say) may follow in the same read: they are no part of the build."""
    end = next((i for i, r in enumerate(records) if r["code"] == 6 and r["p"][3] == 4), len(records) - 1)
    return after_last_all_off(records[:end + 1])


class MidiOutputs:
    """What keltrix sent on each External MIDI output pipe."""

    def __init__(self, root):
        self.fds = {name: os.open(os.path.join(root, name), os.O_RDONLY | os.O_NONBLOCK) for name in MIDI_OUTPUTS}
        self.received = {name: b"" for name in MIDI_OUTPUTS}

    def read(self):
        for name, fd in self.fds.items():
            try:
                while True:
                    piece = os.read(fd, 256)
                    if not piece:
                        break
                    # The MIDI clock runs between and inside messages.
                    self.received[name] += piece.replace(b"\xf8", b"")
            except BlockingIOError:
                pass
        return self.received

    def wait_for(self, message, timeout=30):
        """Whether every output carried the message within the time."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(message in data for data in self.read().values()):
                return True
            time.sleep(0.02)
        return False

    def wait_for_after(self, first, then, timeout=30):
        """Whether every output carried the second message after the first."""
        def after(data):
            start = data.find(first)
            return start >= 0 and data.find(then, start + len(first)) >= 0
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(after(data) for data in self.read().values()):
                return True
            time.sleep(0.02)
        return False

    def close(self):
        for fd in self.fds.values():
            os.close(fd)


def bend_lever_copies(rig):
    rig.set("|System Preferences|Global Channel", 2)
    check(rig.get("|System Preferences|Global Channel") == 2, "the global channel is 2")
    outputs = MidiOutputs(rig.root)
    try:
        # The keyboard object's bend lever: full up, full down, back to the centre.
        for value, message in ((1023, b"\xe2\x7f\x7f"), (0, b"\xe2\x00\x00"), (512, b"\xe2\x00\x40")):
            check(rig.panel.do("analog 12 %d" % value) == "ok", "the bend lever at %d" % value)
            check(outputs.wait_for(message), "bend lever %d leaves both External MIDI outputs as %s: %s" %
                  (value, message.hex(" "), {n: d.hex(" ") for n, d in outputs.read().items()}))
    finally:
        outputs.close()


def touch_bar_copies(rig):
    """Bar 1 in a drawbar view: a touch at the top pulls it out fully and is
    copied once as controller 102 on both External MIDI outputs."""
    bar = "|M27350|Matrix Control|Matrix Bar 1"
    view = rig.get("|M27350|Matrix Control|Matrix View Type")
    check(view in (0, 1, 2, 3), "a drawbar view at first: %r" % view)
    outputs = MidiOutputs(rig.root)
    try:
        # Pushed in first, so that the full pull is a change whatever came before.
        check(rig.panel.do("analog 13 1023") == "ok", "bar 1 touched at its foot")
        check(eventually(lambda: rig.get(bar) == 0), "bar 1 pushed in: %r" % rig.get(bar))
        check(rig.panel.do("analog 13 0") == "ok", "bar 1 touched at its top")
        check(eventually(lambda: rig.get(bar) == 10000), "bar 1 pulled out: %r" % rig.get(bar))
        check(outputs.wait_for(b"\xb2\x66\x7f"), "the full pull leaves as CC 102 = 127: %s" %
              {n: d.hex(" ") for n, d in outputs.read().items()})
        check(rig.panel.do("analog 13 0") == "ok", "bar 1 touched at its top again")
        check(rig.panel.do("analog 13 1") == "ok", "and just below")
        # A later copy marks the end: the repeats in between sent nothing.
        check(rig.panel.do("analog 13 1023") == "ok", "bar 1 touched at its foot again")
        check(outputs.wait_for(b"\xb2\x66\x7f\xb2\x66\x00"), "the push leaves as CC 102 = 0")
        sent = {n: d[d.find(b"\xb2\x66\x7f"):] for n, d in outputs.read().items()}
        check(all(d == b"\xb2\x66\x7f\xb2\x66\x00" for d in sent.values()),
              "equal touch values are sent once: %s" % {n: d.hex(" ") for n, d in sent.items()})
    finally:
        outputs.close()


def lit(rig, led):
    return rig.leds().get(led, ("off", 0))[0] != "off"


def press(rig, switch):
    check(rig.panel.do("switch on %d" % switch) == "ok" and rig.panel.do("switch off %d" % switch) == "ok",
          "switch %d pressed and released" % switch)


def knobs_answered_after_a_build(rig):
    """Each build of the playing mode asks the panel for knobs 3 and 4: the
    answers set the valve-drive depth and the dynamics amount where the
    knobs stand, though a client wrote other values meanwhile."""
    depth, amount = "|Main Output|Valve Drive|ValveDrive Depth", "|M27350|Dynamics|Amount"
    check(rig.panel.do("analog 3 1023") == "ok" and rig.panel.do("analog 4 0") == "ok", "knobs 3 and 4 moved")
    check(eventually(lambda: (rig.get(depth), rig.get(amount)) == (10000, -100)),
          "the knobs set depth and amount: %r" % ((rig.get(depth), rig.get(amount)),))
    rig.set(depth, 1234)
    rig.set(amount, 37)
    rig.set("|M27350|Panel Mode", 17)
    rig.set("|M27350|Panel Mode", 0)
    rig.read_until(asked_for_knob_4)
    # The build read may be mode 17's, when the switch came between the writes.
    check(rig.wait_for_playing(), "mode 0 built again")
    check(eventually(lambda: (rig.get(depth), rig.get(amount)) == (10000, -100)),
          "the answers set them back: %r" % ((rig.get(depth), rig.get(amount)),))


def organ_upper_lower(rig):
    """On the tonewheel organ switch 14 toggles the manual, and each press
    leaves as CC 112 (0 the upper, 1 the lower) on the External MIDI outputs."""
    manual = "|M27350|Organ|UpperLower"
    rig.set("|M27350|Organ|Type", 0)
    rig.set(manual, 0)
    # The type row shows the panel's client has the type, LED 28 the manual.
    check(eventually(lambda: lit(rig, 22) and not lit(rig, 23) and not lit(rig, 24) and not lit(rig, 28)),
          "the TW-3 shown, the upper manual")
    outputs = MidiOutputs(rig.root)
    try:
        press(rig, 14)
        check(eventually(lambda: rig.get(manual) == 1), "14 selects the lower manual: %r" % rig.get(manual))
        check(outputs.wait_for(b"\xb2\x70\x01"), "the lower leaves as CC 112 = 1: %s" %
              {n: d.hex(" ") for n, d in outputs.read().items()})
        check(eventually(lambda: lit(rig, 28)), "LED 28 lit on the lower manual")
        press(rig, 14)
        check(eventually(lambda: rig.get(manual) == 0), "14 again selects the upper: %r" % rig.get(manual))
        check(outputs.wait_for_after(b"\xb2\x70\x01", b"\xb2\x70\x00"), "the upper leaves as CC 112 = 0: %s" %
              {n: d.hex(" ") for n, d in outputs.read().items()})
    finally:
        outputs.close()


def scenes_and_banks(rig):
    """A scene switch selects its scene and a bank switch's release steps the
    bank; each leaves as the program change scene + 4 x bank."""
    scene, bank = "|M27350|Scene Control|Scene", "|M27350|Scene Control|Scene Bank"

    def shown(scene_number, bank_number):
        # The scene row (LEDs 6 to 9) and the bank row (10 to 13) as the panel's client sees them.
        return eventually(lambda: [lit(rig, 6 + i) for i in range(4)] == [i == scene_number for i in range(4)] and
                          [lit(rig, 10 + i) for i in range(4)] == [i == bank_number for i in range(4)])
    rig.set(bank, 1)
    rig.set(scene, 0)
    check(shown(0, 1), "scene 0 of bank 1 shown")
    outputs = MidiOutputs(rig.root)
    try:
        press(rig, 34)
        check(eventually(lambda: rig.get(scene) == 1), "34 selects scene 1: %r" % rig.get(scene))
        check(outputs.wait_for(b"\xc2\x05"), "scene 1 of bank 1 leaves as program 5: %s" %
              {n: d.hex(" ") for n, d in outputs.read().items()})
        rig.set(scene, 0)
        check(shown(0, 1), "scene 0 of bank 1 shown again")
        press(rig, 31)
        check(eventually(lambda: rig.get(bank) == 0), "31's release steps down to bank 0: %r" % rig.get(bank))
        check(outputs.wait_for_after(b"\xc2\x05", b"\xc2\x00"), "bank 0 leaves as program 0: %s" %
              {n: d.hex(" ") for n, d in outputs.read().items()})
        check(rig.get(scene) == 0, "the scene stays")
    finally:
        outputs.close()


def ignore_note_on(rig):
    """The keyboard's flag is read-only to users; the panel's own internal
    writes set and clear it."""
    path = "|M27350|Keyboard|Ignore Note On"
    check(rig.get(path) == 0, "note-ons pass at first")
    rig.set(path, 1, user=True)
    check(rig.get(path) == 0, "a user's write is refused")
    rig.set(path, 1)
    check(rig.get(path) == 1, "an internal write, as the value-entry gesture makes, holds")
    # Entering another mode clears it first.
    rig.set("|M27350|Panel Mode", 17)
    check(eventually(lambda: rig.get(path) == 0), "entering mode 17 writes 0")
    rig.set("|M27350|Panel Mode", 0)
    # The build read is mode 17's, which also ends asking for knob 4. Its
    # set, which ends the preload by writing mode 0 over a mode 17 it still
    # sees, lives until mode 0 is built: the next mode written waits for that.
    rig.read_until(asked_for_knob_4)
    check(rig.wait_for_playing(), "mode 0 built again")


def touch_calibration(rig):
    """Mode 15 written by a client: the matrix control starts the panel's
    calibration (code 22), reads the nine lines back (code 23) and, when the
    last has come, the mode hands back to the playing mode."""
    enable = "|M27350|Matrix Control|Enable Sensor Calibration"
    check(rig.get(enable) == 0, "no calibration runs at first")
    rig.set("|M27350|Panel Mode", 15)

    def asked(rs):
        return [r["p"][3] for r in rs if r["code"] == 23]
    records, _ = rig.read_until(lambda rs: len(asked(rs)) >= 9, timeout=60)
    codes = [r["code"] for r in records if r["code"] in (22, 23)]
    check(codes[:1] == [22] and codes.count(22) == 1, "one calibration start before the requests: %s" % codes)
    check(asked(records) == list(range(9)), "lines 0 to 8 asked in order: %s" % asked(records))
    check(rig.wait_for_value("|M27350|Panel Mode", 0), "the finished calibration returns to mode 0")
    check(rig.get(enable) == 0, "the calibration parameter is off again")
    check(rig.wait_for_value("|M27350|Keyboard|Ignore Note On", 0), "entering mode 0 lets note-ons pass again")
    rig.read_until(asked_for_knob_4)


def damper_sweep(rig):
    """The damper calibrates only while its jack is in, and the stand-in
    starts with every jack out: "jack 2 1" first, then a full sweep."""
    damper = "|M27350|Keyboard|Pedals|Damper|"

    def sweep():
        for value in (1023, 512, 0, 512, 1023):
            check(rig.panel.do("analog 0 %d" % value) == "ok", "the damper at %d" % value)
    check(rig.get(damper + "Connected") == 0, "the damper's jack is out at first")
    check(rig.panel.do("jack 2 1") == "ok", "the damper plugged in")
    check(rig.wait_for_value(damper + "Connected", 1), "the damper is connected")
    rig.set(damper + "Enable Calibration", 1)
    sweep()
    check(rig.wait_for_value(damper + "Can Calibrate", 1), "a plugged damper's full sweep can calibrate")
    rig.set(damper + "Enable Calibration", 0)
    check(eventually(lambda: (rig.get(damper + "Min"), rig.get(damper + "Max")) == (32, 991)),
          "the range less the margins: %r" % ((rig.get(damper + "Min"), rig.get(damper + "Max")),))


def auto_import_start(keltrix, dsp, stand_in, python_dir):
    """A data root with an internal "AutoImport" folder: the import's mode 22,
    then the preload's 17, then the playing mode, each by itself."""
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    os.makedirs(os.path.join(rig.folder, "FileSystem", "Internal", "AutoImport"))
    try:
        rig.start()
        rig.read_until(asked_for_knob_4)
        seen = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and seen[-1:] != [0]:
            mode = rig.get("|M27350|Panel Mode")
            if seen[-1:] != [mode]:
                seen.append(mode)
            time.sleep(0.005)
        # Polling may miss a short mode, never reorder them.
        check(seen[-1:] == [0] and all(m in (22, 17, 0) for m in seen) and seen == sorted(seen, reverse=True),
              "an auto-import start goes 22, 17, 0: %r" % seen)
    finally:
        rig.stop()
    if not failures:
        rig.remove()


def pedal_calibration_start(keltrix, dsp, stand_in, python_dir):
    """Booted in "pedal-calibration": mode 14 calibrates the damper pedal
    first, and its skip switch moves on to the rotor-speed pedal."""
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    os.makedirs(os.path.join(rig.root, "proc"))
    with open(os.path.join(rig.root, "proc", "cmdline"), "w") as cmdline:
        cmdline.write("console=ttyS0 pedal-calibration\n")
    pedals = "|M27350|Keyboard|Pedals|"
    try:
        rig.start()
        rig.read_until(asked_for_knob_4)
        check(rig.get("|M27350|Panel Mode") == 14, "the pedal-calibration boot starts in mode 14")
        check(rig.wait_for_value(pedals + "Damper|Enable Calibration", 1), "the damper's calibration is on")
        check(rig.get("|M27350|Keyboard|Ignore Note On") == 1, "note-ons are ignored")
        table = rig.leds()
        check([table.get(i, ("off", 0))[0] for i in (6, 18, 7, 8)] == ["blink", "blink", "off", "off"],
              "LEDs 6 and 18 blink: %r" % [table.get(i) for i in (6, 18, 7, 8)])
        # The damper's skip switch ends its calibration and starts the next.
        check(rig.panel.do("switch on 33") == "ok" and rig.panel.do("switch off 33") == "ok", "switch 33 pressed")
        check(rig.wait_for_value(pedals + "Damper|Enable Calibration", 0), "the damper's calibration ends")
        check(rig.wait_for_value(pedals + "Rotor Speed|Enable Calibration", 1), "the rotor speed's begins")
    finally:
        rig.stop()
    if not failures:
        rig.remove()


def ip_address_mode(keltrix, dsp, stand_in, python_dir):
    """Mode 21 written by a client shows the checked interface's address a
    part at a time; switch 29 leaves it and the checking stops."""
    rig = PanelRig(keltrix, dsp, stand_in, python_dir, environment={"QUORVANE_NETWORK_INTERFACE": "lo"})
    update = "|System Preferences|Update Network IP Address"
    try:
        rig.start()
        rig.read_until(asked_for_knob_4)
        check(rig.wait_for_value("|M27350|Panel Mode", 0, timeout=60), "the start reaches mode 0")
        rig.read_until(asked_for_knob_4)
        rig.set("|M27350|Panel Mode", 21)
        rig.read_until(asked_for_knob_4)
        check(rig.wait_for_value(update, 1), "the address is checked while the mode is shown")
        def shows(organ, epiano, piano, key_layer):
            expected = {"organ": organ, "electric piano": epiano, "acoustic piano": piano, "key/layer": key_layer}
            return eventually(lambda: rig.seven_segment_text(rig.leds()) == expected)

        check(shows("01", " ", "1", "27."), "127.0.0.1, part 1: %r" % rig.seven_segment_text(rig.leds()))
        for switch, shown in ((35, ("03", " ", " ", " 0.")), (36, ("04", " ", " ", " 1"))):
            rig.panel.do("switch on %d" % switch)
            rig.panel.do("switch off %d" % switch)
            check(shows(*shown), "switch %d: %r" % (switch, rig.seven_segment_text(rig.leds())))
        rig.panel.do("switch on 29")
        rig.panel.do("switch off 29")
        check(rig.wait_for_value("|M27350|Panel Mode", 0), "switch 29 returns to mode 0")
        check(rig.wait_for_value(update, 0), "the checking stops with the mode")
    finally:
        rig.stop()
    if not failures:
        rig.remove()


def main(keltrix, dsp, stand_in, python_dir):
    rig = PanelRig(keltrix, dsp, stand_in, python_dir)
    try:
        rig.start()
        records, _ = rig.read_until(asked_for_knob_4)
        first = build_asking_for_knob_4(records)
        check(first[:1] == [(8, 0, 0)] and first[-2:] == [(6, 0, 3), (6, 0, 4)],
              "the first mode: all off, then knobs 3 and 4 asked: %s" % first)
        # An ordinary start shows the preload (mode 17, the version on the
        # displays) until the start-up performance is in place, then plays.
        preload = {c[2]: ("on" if c[0] == 2 else "off", c[1]) for c in first if c[0] in (1, 2)}
        version = {"organ": "01.", "electric piano": "0", "acoustic piano": "0.", "key/layer": "01"}
        check(rig.seven_segment_text(preload) == version,
              "mode 17 shows the version: %r" % rig.seven_segment_text(preload))
        check(rig.get("|M27350|Enable MIDI Router") == 1, "the MIDI router is on")
        check(rig.wait_for_value("|M27350|Panel Mode", 0, timeout=60), "mode 17 hands over to mode 0")
        records, _ = rig.read_until(asked_for_knob_4)
        codes = build_asking_for_knob_4(records)
        check(codes[:1] == [(8, 0, 0)] and codes[-2:] == [(6, 0, 3), (6, 0, 4)],
              "mode 0: all off first, the knobs last: %s" % codes)
        check((2, 127, 0) in codes, "the logo lamp lit by its parameter: %s" % codes)
        built = records[max((i for i, r in enumerate(records) if r["code"] == 8), default=0):]
        check(not any(r["code"] in (2, 3, 4) and r["p"][3] == 17 for r in built), "LED 17 stays dark")
        table = rig.leds()
        check(table.get(0) == ("on", 127), "LED 0 on in the table: %r" % (table.get(0),))
        # The displays show each section's variation counted from 1, as read
        # by path.
        shown = {}
        for name, section, digits in (("organ", "Organ", 2), ("electric piano", "Electric Piano", 1),
                                      ("acoustic piano", "Acoustic Piano", 1), ("key/layer", "Key/Layer", 2)):
            number = rig.get("|M27350|%s|Preset Variation" % section) + 1
            shown[name] = "%02d" % (number % 100) if digits == 2 else "%d" % (number % 10)
        check(rig.seven_segment_text(table) == shown,
              "the displays show the variations: %r, read %r" % (rig.seven_segment_text(table), shown))
        octave = rig.get("|M27350|Scene Control|Octave")
        check(table.get(16, ("off", 0))[0] == ("off" if octave >= 0 else "blink"), "LED 16 by octave %d" % octave)

        # The performance's tempo reaches the system tempo through the MIDI
        # clock and the tap LED's cycle, once: 90 BPM is 1.5 Hz, 0x1800.
        def tap_cycles(rs):
            return [r for r in rs if r["code"] == 26 and r["p"][1] == 0x34]
        rig.set("|Current Performance|Object|Tempo", 9000)
        records, _ = rig.read_until(lambda rs: tap_cycles(rs) != [])
        records += rig.read_until(lambda rs: True, timeout=1)[0]
        cycles = tap_cycles(records)
        check([(r["p"][2], r["p"][3]) for r in cycles] == [(0x18, 0x00)], "one cycle of 0x1800: %r" % cycles)

        # The same mode again changes nothing; the logo's change after it
        # arrives alone.
        rig.set("|M27350|Panel Mode", 0)
        rig.set("|M27350|JEX Logo LED", 0)
        records, _ = rig.read_until(lambda rs: any(r["code"] == 1 and r["p"][3] == 0 for r in rs))
        check([r["code"] for r in records if r["code"] in (6, 8)] == [], "no rebuild: %s" % records)
        check(rig.leds().get(0) == ("off", 0), "LED 0 dark")

        bend_lever_copies(rig)
        touch_bar_copies(rig)
        knobs_answered_after_a_build(rig)
        organ_upper_lower(rig)
        scenes_and_banks(rig)
        ignore_note_on(rig)
        touch_calibration(rig)
        damper_sweep(rig)

        rig.panel.set_keybed_scanning(True)
        for line in ("switch on 7", "switch off 7", "analog 5 300", "key on 60 20", "key off 60 20"):
            check(rig.panel.do(line) == "ok", "keltrix took " + line)
        check(rig.program.poll() is None, "keltrix runs on")
    finally:
        rig.stop()
    check(rig.program is not None and rig.program.returncode == 0, "keltrix shuts down on SIGINT")
    auto_import_start(keltrix, dsp, stand_in, python_dir)
    pedal_calibration_start(keltrix, dsp, stand_in, python_dir)
    ip_address_mode(keltrix, dsp, stand_in, python_dir)
    return finish(rig, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
