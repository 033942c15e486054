"""Reads a chorus slot the way the DSP does and checks it against the golden
file; decodes the slot's object file with protoc.

  read_chorus_slot.py PARAMETER_AREA SLOT GOLDEN OBJECT_FILE PROTOC SCHEMA_ROOT NAME

PARAMETER_AREA is the file behind the shared parameter area: a write counter
at byte 392 and four blocks of 85464 bytes from byte 400; slot record n lies
at byte 72640 + 328 n of a block, its effect area at +32."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from read_effect_slot import (EFFECT_AT, check, decode_effect, failures, golden_words, open_area,  # noqa: E402
                              slot_record)

CHORUS_SIZE = 96


def main(area_path, slot, golden, object_file, protoc, schema_root, name):
    area = open_area(area_path)
    effect = struct.unpack_from("<%di" % (CHORUS_SIZE // 4), area, slot_record(area, slot) + EFFECT_AT)
    expected = golden_words(golden, "defaults", CHORUS_SIZE)
    check(list(effect) == expected, "the slot's effect words are the golden defaults:\n%s\n%s" % (effect, expected))
    check(effect[3] == 1201 and effect[4] == 961 and effect[5] == 102, "delays 1201 and 961, depth 102")

    text = decode_effect(object_file, protoc, schema_root)
    check('name: "%s"' % name in text, "the slot's name: " + text)
    check("chorus_effect {" in text and "\n  common {" in text.split("chorus_effect {", 1)[-1]
          and "effect_stereo_lfo {" in text, "chorus_effect with common and effect_stereo_lfo: " + text)
    check(text.count("delay_time_left_sec") == 1, "the left delay stored once")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
