"""keltrix booted "panel-test" on a PC: a tube test set up from the panel
routes the test signal in the real debug settings (read over the object
server) and sends the audio controls to the panel; the jig's bytes on a port
not named "Serial" are ignored; a switch test lights its lamp and passes on
the switch's release. The jig's reports reach the "USB MIDI" pipe.
Usage: DiagJigRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR MANUFACTURER_ID"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from DiagPanelRealTime import PanelRig, MidiOutPipe, check, failures, read_until_digits, report  # noqa: E402

DEBUG = "|System Preferences|Debug Settings|"


def boot(rig):
    os.makedirs(os.path.join(rig.root, "proc"))
    with open(os.path.join(rig.root, "proc", "cmdline"), "w") as f:
        f.write("console=ttyO2,115200n8 root=/dev/mmcblk0p2 panel-test\n")
    rig.start()
    _, digits = read_until_digits(rig, " PTEST")
    check(digits == " PTEST", "the panel test's choice shows: %r" % digits)


def release(rig, switch):
    rig.panel.act("switch on %d" % switch)
    rig.panel.act("switch off %d" % switch)


def lit(rig, led):
    return rig.leds().get(led, ("off", 0))[0] != "off"


def finish(rig, pipe):
    if pipe is not None:
        pipe.close()
    check(rig.program.poll() is None, "keltrix runs on")
    rig.stop()
    check(rig.program.returncode == 0, "keltrix shuts down on SIGINT")


def tube_tests(rig, manufacturer):
    pipe = MidiOutPipe(rig.root)
    try:
        release(rig, 36)
        records, digits = read_until_digits(rig, "04.01.  ")
        check(digits == "04.01.  ", "scene 4 starts the tube tests: %r" % digits)
        check(pipe.wait_for(report(manufacturer, 0x6F, 4) + report(manufacturer, 0x6D, 1)),
              "the jig hears main test 4, sub-test 1: %s" % pipe.receive().hex(" "))
        routing = {"McBSP1 Output": 5, "McBSP4 Output": 2, "Output Gain": -100, "Output Frequency": 997}
        for name, value in routing.items():
            check(rig.wait_for_value(DEBUG + name, value), "%s is %s: %s" % (name, value, rig.get(DEBUG + name)))
        deadline = time.monotonic() + 30
        while len([r for r in records if r["code"] == 16]) < 3 and time.monotonic() < deadline:
            records += rig.panel.read()["records"]
            time.sleep(0.02)
        controls = [r["p"][3] for r in records if r["code"] == 16]
        check(controls == [0x04, 0x12, 0x15], "the audio controls to normal: %s" % controls)

        release(rig, 42)
        _, digits = read_until_digits(rig, "04.02.  ")
        check(digits == "04.02.  ", "the tap steps on: %r" % digits)
        check(rig.wait_for_value(DEBUG + "Output Gain", 0), "tube test 2 at 0 dB")
        check(rig.get(DEBUG + "McBSP1 Output") == 5, "McBSP1 stays on the tube")

        # The jig's select and an inquiry on the USB port: only the engine answers the inquiry.
        received = len(pipe.receive())
        with open(os.path.join(rig.root, "dev/usb-midi-in"), "wb", buffering=0) as port:
            port.write(bytes([0xF0, manufacturer, 0x22, 0x22, 0x03, 0x11, 0x03, 0x01, 0xF7]))
            port.write(bytes([0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7]))
        deadline = time.monotonic() + 30
        while b"\xf0\x7e" not in pipe.receive()[received:] and time.monotonic() < deadline:
            time.sleep(0.02)
        answers = pipe.receive()[received:]
        check(b"\xf0\x7e" in answers, "the engine answers the inquiry: %s" % answers.hex(" "))
        check(bytes([0x02, manufacturer, 0x79, 0x00]) not in answers,
              "no factory identity reply on a port not named Serial: %s" % answers.hex(" "))
        _, digits = read_until_digits(rig, "04.02.  ", timeout=1)
        check(digits == "04.02.  ", "the jig's select on the USB port changes nothing: %r" % digits)
    finally:
        finish(rig, pipe)


def switch_test(rig, manufacturer):
    pipe = MidiOutPipe(rig.root)
    try:
        release(rig, 33)
        _, digits = read_until_digits(rig, "01.01.  ")
        check(digits == "01.01.  ", "scene 1 starts the panel tests: %r" % digits)
        check(pipe.wait_for(report(manufacturer, 0x6F, 1) + report(manufacturer, 0x6D, 1)),
              "the jig hears main test 1, sub-test 1: %s" % pipe.receive().hex(" "))
        check(lit(rig, 14), "the valve drive switch's lamp is lit")
        rig.panel.act("switch on 4")
        rig.panel.act("switch off 4")
        _, digits = read_until_digits(rig, "01.02.  ")
        check(digits == "01.02.  ", "releasing switch 4 passes the test: %r" % digits)
        check(pipe.wait_for(report(manufacturer, 0x6F, 1) + report(manufacturer, 0x6D, 2)),
              "the jig hears sub-test 2: %s" % pipe.receive().hex(" "))
        check(lit(rig, 233) and not lit(rig, 14), "the touch switch's lamp in place of the valve drive's")
    finally:
        finish(rig, pipe)


def main(keltrix, dsp, stand_in, python_dir, manufacturer):
    manufacturer = int(manufacturer, 0)
    rigs = []
    for run in (tube_tests, switch_test):
        rig = PanelRig(keltrix, dsp, stand_in, python_dir)
        rigs.append(rig)
        try:
            boot(rig)
        except BaseException:
            rig.stop()
            raise
        run(rig, manufacturer)
    if failures:
        for rig in rigs:
            print(rig.output())
        print("%d failure(s)" % len(failures))
        return 1
    for rig in rigs:
        rig.remove()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
