"""Reads a rotary speaker's slot the way the DSP does: the organ's amp block
at byte 8 and its rotary block at byte 40 of the effect area, compared with
one step of the golden file; decodes the slot's object file with protoc.

  read_rotary_slot.py PARAMETER_AREA SLOT GOLDEN LABEL OBJECT_FILE PROTOC SCHEMA_ROOT NAME

PARAMETER_AREA is the file behind the shared parameter area: a write counter
at byte 392 and four blocks of 85464 bytes from byte 400; slot record n lies
at byte 72640 + 328 n of a block, its effect area at +32."""

import mmap
import struct
import subprocess
import sys

BLOCKS_AT, BLOCK_SIZE, COUNTER_AT = 400, 85464, 392
RECORDS_AT, RECORD_SIZE, EFFECT_AT = 72640, 328, 32
AMP_AT, AMP_FIELDS = 8, 30         # the amp's fields; two bytes of padding follow
ROTARY_AT, ROTARY_SIZE = 40, 52    # own fields, horn at +12, rotor at +32
ELEMENT_PADDING = (12 + 19, 32 + 19)

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def golden_bytes(path, label):
    """The effect area's bytes of one scenario step of the golden file."""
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
    check(bool(words), "the golden file has the step '%s'" % label)
    return b"".join(struct.pack("<I", words.get(EFFECT_AT + 4 * i, 0)) for i in range(92 // 4))


def rotary_fields(block):
    """The rotary block without the elements' padding bytes."""
    return bytes(b for i, b in enumerate(block) if i not in ELEMENT_PADDING)


def main(area_path, slot, golden, label, object_file, protoc, schema_root, name):
    with open(area_path, "rb") as f:
        area = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    written = area[COUNTER_AT]
    block = BLOCKS_AT + ((written + 3) % 4) * BLOCK_SIZE
    effect = area[block + RECORDS_AT + RECORD_SIZE * int(slot) + EFFECT_AT:][:92]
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

    # The object file: "Tavu", a sized FileInfo, then each item sized.
    data = open(object_file, "rb").read()
    check(data[:4] == b"Tavu", "object file magic")
    position = 8 + struct.unpack_from("<I", data, 4)[0]
    items = []
    while position + 4 <= len(data):
        length = struct.unpack_from("<I", data, position)[0]
        items.append(data[position + 4:position + 4 + length])
        position += 4 + length
    check(len(items) >= 1, "a payload")
    decoded = subprocess.run([protoc, "-I", schema_root, "--decode=TavuProtocolMessage.Effect",
                              "SubRate/Fx/Effect.proto"], input=items[-1] if items else b"", capture_output=True)
    check(decoded.returncode == 0, "protoc decodes the payload: " + decoded.stderr.decode())
    text = decoded.stdout.decode()
    check('name: "%s"' % name in text, "the slot's name: " + text)
    inner = text.split("rotary_speaker_effect {", 1)[-1]
    check("rotary_speaker_effect {" in text and "\n  common {" in inner and "\n  amp {" in inner
          and "\n  rotary {" in inner, "rotary_speaker_effect with common, amp and rotary: " + text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:9]))
