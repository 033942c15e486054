"""Reads a compressor slot the way the DSP does and checks it against the
golden defaults.

  read_compressor_slot.py PARAMETER_AREA SLOT GOLDEN

PARAMETER_AREA is the file behind the shared parameter area: a write counter
at byte 392 and four blocks of 85464 bytes from byte 400; slot record n lies
at byte 72640 + 328 n of a block, its effect area at +32. Bytes 104 to 107
echo the DSP's status and are not golden."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from read_effect_slot import EFFECT_AT, golden_words, open_area, slot_record  # noqa: E402

COMPARED = 100  # the words before the source bytes


def main(area_path, slot, golden):
    area = open_area(area_path)
    effect = slot_record(area, slot) + EFFECT_AT
    words = list(struct.unpack_from("<%di" % (COMPARED // 4), area, effect))
    expected = golden_words(golden, "defaults", COMPARED)
    # Bytes 46 and 47 are not written: the golden run shows its fill there.
    words[11] &= 0xFFFF
    expected[11] &= 0xFFFF
    failures = [i * 4 for i in range(len(words)) if words[i] != expected[i]]
    for offset in failures:
        print("FAIL: word %d is %08X, golden %08X" % (offset, words[offset // 4] & 0xFFFFFFFF,
                                                    expected[offset // 4] & 0xFFFFFFFF))
    if area[effect + 100:effect + 103] != b"\0\0\0":
        failures.append(100)
        print("FAIL: the side chain is not the effect's input")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
