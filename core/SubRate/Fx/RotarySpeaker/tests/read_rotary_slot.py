"""Reads a rotary speaker's slot the way the DSP does: the organ's amp block
at byte 8 and its rotary block at byte 40 of the effect area, compared with
one step of the golden file; decodes the slot's object file with protoc.

  read_rotary_slot.py PARAMETER_AREA SLOT GOLDEN LABEL OBJECT_FILE PROTOC SCHEMA_ROOT NAME

PARAMETER_AREA is the file behind the shared parameter area: a write counter
at byte 392 and four blocks of 85464 bytes from byte 400; slot record n lies
at byte 72640 + 328 n of a block, its effect area at +32."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from read_effect_slot import (EFFECT_AT, check, decode_effect, failures, golden_step, open_area,  # noqa: E402
                              slot_record)

AMP_AT, AMP_FIELDS = 8, 30         # the amp's fields; two bytes of padding follow
ROTARY_AT, ROTARY_SIZE = 40, 52    # own fields, horn at +12, rotor at +32
ELEMENT_PADDING = (12 + 19, 32 + 19)


def golden_bytes(path, label):
    """The effect area's bytes of one scenario step of the golden file."""
    words = golden_step(path, label)
    check(bool(words), "the golden file has the step '%s'" % label)
    return b"".join(struct.pack("<I", words.get(EFFECT_AT + 4 * i, 0)) for i in range(92 // 4))


def rotary_fields(block):
    """The rotary block without the elements' padding bytes."""
    return bytes(b for i, b in enumerate(block) if i not in ELEMENT_PADDING)


def main(area_path, slot, golden, label, object_file, protoc, schema_root, name):
    area = open_area(area_path)
    effect = area[slot_record(area, slot) + EFFECT_AT:][:92]
    expected = golden_bytes(golden, label)

    amp, rotary = effect[AMP_AT:AMP_AT + AMP_FIELDS], effect[ROTARY_AT:ROTARY_AT + ROTARY_SIZE]
    check(amp == expected[AMP_AT:AMP_AT + AMP_FIELDS], "the amp block at +8 is the golden one:\n%s\n%s"
          % (amp.hex(), expected[AMP_AT:AMP_AT + AMP_FIELDS].hex()))
    check(rotary_fields(rotary) == rotary_fields(expected[ROTARY_AT:ROTARY_AT + ROTARY_SIZE]),
          "the rotary block at +40 is the golden one:\n%s\n%s"
          % (rotary.hex(), expected[ROTARY_AT:ROTARY_AT + ROTARY_SIZE].hex()))
    # Fast from the start: the horn is weighted and both elements turn.
    horn_weight = struct.unpack_from("<h", rotary, 4)[0]
    horn_rate, rotor_rate = struct.unpack_from("<i", rotary, 12)[0], struct.unpack_from("<i", rotary, 32)[0]
    check(horn_weight > 0 and horn_rate > 0 and rotor_rate > 0,
          "the first record turns fast: weight %d, rates %d %d" % (horn_weight, horn_rate, rotor_rate))

    text = decode_effect(object_file, protoc, schema_root)
    check('name: "%s"' % name in text, "the slot's name: " + text)
    inner = text.split("rotary_speaker_effect {", 1)[-1]
    check("rotary_speaker_effect {" in text and "\n  common {" in inner and "\n  amp {" in inner
          and "\n  rotary {" in inner, "rotary_speaker_effect with common, amp and rotary: " + text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:9]))
