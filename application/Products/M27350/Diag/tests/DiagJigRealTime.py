"""keltrix booted "panel-test" on a PC: a tube test set up from the panel
routes the test signal in the real debug settings (read over the object
server) and sends the audio controls to the panel; the jig's bytes on a port
not named "Serial" are ignored; a switch test lights its lamp and passes on
the switch's release. The jig's reports reach the "USB MIDI" pipe.
Booted "factory-test", the jig on the serial pipes selects a switch test and
gets both identity replies to an all-call inquiry; a normal boot ignores the
same bytes, also with external MIDI input on.
Usage: DiagJigRealTime.py KELTRIX DSP_PROGRAM STAND_IN_PROGRAM PYTHON_DIR MANUFACTURER_ID"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from DiagPanelRealTime import MidiOutPipe, read_until_digits, release, report  # noqa: E402
from m27350_panel_rig import PanelRig, check, finish  # noqa: E402
from panel_stand_in import factory_digits  # noqa: E402

DEBUG = "|System Preferences|Debug Settings|"


INQUIRY = bytes([0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7])


def boot(rig, mode="panel-test"):
    os.makedirs(os.path.join(rig.root, "proc"))
    with open(os.path.join(rig.root, "proc", "cmdline"), "w") as f:
        f.write(("console=ttyO2,115200n8 root=/dev/mmcblk0p2 %s" % mode).rstrip() + "\n")
    rig.start()
    if mode == "panel-test":
        _, digits = read_until_digits(rig, " PTEST")
        check(digits == " PTEST", "the panel test's choice shows: %r" % digits)


def own_identity(manufacturer):
    return bytes([0xF0, 0x7E, 0x00, 0x06, 0x02, manufacturer, 0x79, 0x00, 0x01, 0, 0, 0, 0, 0, 0xF7])


def jig(manufacturer, *command):
    return bytes([0xF0, manufacturer, 0x22, 0x22, *command, 0xF7])


def send_serial(rig, *messages):
    with open(os.path.join(rig.root, "dev/serial-midi-in"), "wb", buffering=0) as port:
        for message in messages:
            port.write(message)


def identity_replies(data):
    """The identity replies among the system-exclusive messages of the data."""
    replies = []
    for piece in data.split(b"\xf0")[1:]:
        message = b"\xf0" + piece.split(b"\xf7")[0] + b"\xf7"
        if len(message) > 5 and message[1] == 0x7E and message[3:5] == b"\x06\x02":
            replies.append(message)
    return replies


def wait_for_identities(pipes, count, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if sum(len(identity_replies(p.receive())) for p in pipes) >= count:
            break
        time.sleep(0.02)
    return [identity_replies(p.receive()) for p in pipes]


def lit(rig, led):
    return rig.leds().get(led, ("off", 0))[0] != "off"


def end_run(rig, pipe):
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
        end_run(rig, pipe)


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
        end_run(rig, pipe)


def wait_for_boot_test(rig, timeout=30):
    """Waits until the digits show the boot's first internal test: a select
    before it is undone by the test list's start."""
    deadline = time.monotonic() + timeout
    while True:
        digits = factory_digits(rig.panel.read()["panel"]["leds"])
        if (digits and digits.strip()) or time.monotonic() > deadline:
            return digits
        time.sleep(0.02)


def factory_jig(rig, manufacturer):
    serial = MidiOutPipe(rig.root, "serial-midi-out")
    usb = MidiOutPipe(rig.root, "usb-midi-out")
    try:
        digits = wait_for_boot_test(rig)
        check(digits and digits.strip(), "the boot's internal test shows: %r" % digits)
        send_serial(rig, jig(manufacturer, 0x03, 0x11, 0x03, 0x01))
        _, digits = read_until_digits(rig, "03.01.  ")
        check(digits == "03.01.  ", "the jig's select on the serial port shows the test: %r" % digits)
        check(serial.wait_for(report(manufacturer, 0x6F, 3) + report(manufacturer, 0x6D, 1)),
              "the jig hears main test 3, sub-test 1: %s" % serial.receive().hex(" "))
        check(lit(rig, 14), "the valve drive switch's lamp is lit")
        release(rig, 4)
        _, digits = read_until_digits(rig, "03.02.  ")
        check(digits == "03.02.  ", "releasing switch 4 passes the test: %r" % digits)
        check(serial.wait_for(report(manufacturer, 0x6F, 3) + report(manufacturer, 0x6D, 2)),
              "the jig hears sub-test 2: %s" % serial.receive().hex(" "))
        check(lit(rig, 233) and not lit(rig, 14), "the touch switch's lamp in place of the valve drive's")

        own = own_identity(manufacturer)
        # Both replies go to every external output, the serial one included.
        send_serial(rig, INQUIRY)
        for name, replies in zip(("serial", "USB"), wait_for_identities((serial, usb), 4)):
            shown = [r.hex(" ") for r in replies]
            check(own in replies, "the factory identity reply on the %s port: %s" % (name, shown))
            check(len([r for r in replies if r != own]) == 1, "the engine's reply on the %s port: %s" % (name, shown))
    finally:
        usb.close()
        end_run(rig, serial)


def normal_boot(rig, manufacturer):
    serial = MidiOutPipe(rig.root, "serial-midi-out")
    usb = MidiOutPipe(rig.root, "usb-midi-out")
    try:
        rig.set(DEBUG + "Enable External MIDI Input", 1)
        check(rig.get(DEBUG + "Enable External MIDI Input") == 1, "external MIDI input on")
        # The select of a switch test and of the power-off's shutdown, then an inquiry.
        send_serial(rig, jig(manufacturer, 0x03, 0x11, 0x03, 0x01), jig(manufacturer, 0x03, 0x11, 0x09, 0x02),
                    INQUIRY)
        for name, replies in zip(("serial", "USB"), wait_for_identities((serial, usb), 2)):
            shown = [r.hex(" ") for r in replies]
            check(len(replies) == 1 and own_identity(manufacturer) not in replies,
                  "the engine alone answers on the %s port: %s" % (name, shown))
        _, digits = read_until_digits(rig, "03.01.  ", timeout=1)
        check(digits != "03.01.  ", "the jig's select changes nothing: %r" % digits)
        prefix = bytes([0xF0, manufacturer, 0x22, 0x00, 0x01, 0x43])
        check(prefix not in serial.receive() + usb.receive(), "no test report: %s" % serial.receive().hex(" "))
    finally:
        usb.close()
        end_run(rig, serial)


def main(keltrix, dsp, stand_in, python_dir, manufacturer):
    manufacturer = int(manufacturer, 0)
    rigs = []
    for run, mode in ((tube_tests, "panel-test"), (switch_test, "panel-test"), (factory_jig, "factory-test"),
                      (normal_boot, "")):
        rig = PanelRig(keltrix, dsp, stand_in, python_dir)
        rigs.append(rig)
        try:
            boot(rig, mode)
        except BaseException:
            rig.stop()
            raise
        run(rig, manufacturer)
    return finish(*rigs, shut_down=False)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
