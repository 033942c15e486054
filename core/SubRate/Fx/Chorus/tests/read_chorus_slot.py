"""Reads a chorus slot the way the DSP does and checks it against the golden
file; decodes the slot's object file with protoc.

  read_chorus_slot.py PARAMETER_AREA SLOT GOLDEN OBJECT_FILE PROTOC SCHEMA_ROOT NAME

PARAMETER_AREA is the file behind the shared parameter area: a write counter
at byte 392 and four blocks of 85464 bytes from byte 400; slot record n lies
at byte 72640 + 328 n of a block, its effect area at +32."""

import mmap
import struct
import subprocess
import sys

BLOCKS_AT, BLOCK_SIZE, COUNTER_AT = 400, 85464, 392
RECORDS_AT, RECORD_SIZE, EFFECT_AT, CHORUS_SIZE = 72640, 328, 32, 96

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def golden_words(path, label):
    """The effect area's words of one scenario step of the golden file."""
    words, inside = {}, False
    for line in open(path):
        if line.startswith("# "):
            inside = line[2:].strip() == label
            continue
        if inside:
            for item in line.split():
                offset, value = item.split(":")
                if value != "........":
                    words[int(offset)] = int(value, 16)
    return [words[EFFECT_AT + 4 * i] for i in range(CHORUS_SIZE // 4)]


def main(area_path, slot, golden, object_file, protoc, schema_root, name):
    with open(area_path, "rb") as f:
        area = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    written = area[COUNTER_AT]
    block = BLOCKS_AT + ((written + 3) % 4) * BLOCK_SIZE
    record = block + RECORDS_AT + RECORD_SIZE * int(slot)
    effect = struct.unpack_from("<%di" % (CHORUS_SIZE // 4), area, record + EFFECT_AT)
    expected = [struct.unpack("<i", struct.pack("<I", w))[0] for w in golden_words(golden, "defaults")]
    check(list(effect) == expected, "the slot's effect words are the golden defaults:\n%s\n%s" % (effect, expected))
    check(effect[3] == 1201 and effect[4] == 961 and effect[5] == 102, "delays 1201 and 961, depth 102")

    # The object file: "Tavu", a sized FileInfo, then each item sized.
    data = open(object_file, "rb").read()
    check(data[:4] == b"Tavu", "object file magic")
    position = 8 + struct.unpack_from("<I", data, 4)[0]
    items = []
    while position + 4 <= len(data):
        size = struct.unpack_from("<I", data, position)[0]
        items.append(data[position + 4:position + 4 + size])
        position += 4 + size
    check(len(items) >= 1, "a payload")
    text = subprocess.run([protoc, "-I", schema_root, "--decode=TavuProtocolMessage.Effect", "SubRate/Fx/Effect.proto"],
                          input=items[-1], capture_output=True).stdout.decode()
    check('name: "%s"' % name in text, "the slot's name: " + text)
    check("chorus_effect {" in text and "\n  common {" in text.split("chorus_effect {", 1)[-1]
          and "effect_stereo_lfo {" in text, "chorus_effect with common and effect_stereo_lfo: " + text)
    check(text.count("delay_time_left_sec") == 1, "the left delay stored once")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
