"""Reads an effect slot the way the DSP does and checks its effect area
against one step of the effect's golden file; decodes the slot's object file
with protoc and checks the stored case.

  read_effect_slot.py PARAMETER_AREA SLOT SIZE GOLDEN LABEL OBJECT_FILE PROTOC SCHEMA_ROOT NAME CASE [BYTES [SKIPPED [INDEX]]]

PARAMETER_AREA is the file behind the shared parameter area: a write counter
at byte 392 and four blocks of 85464 bytes from byte 400; slot record n lies
at byte 72640 + 328 n of a block, its effect area (SIZE bytes) at +32.
BYTES: comma-separated offsets of words of which the effect writes only the
first byte, or the first n bytes where an offset is followed by ":n"; the
others hold whatever the slot held before. SKIPPED:
comma-separated offsets of words that are not compared (never written, or
echoing the DSP's status). INDEX: the registry index the slot header must
hold (16 bits at byte 10 of the record)."""

import mmap
import struct
import subprocess
import sys

BLOCKS_AT, BLOCK_SIZE, COUNTER_AT = 400, 85464, 392
RECORDS_AT, RECORD_SIZE, EFFECT_AT = 72640, 328, 32

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def golden_step(path, label):
    """The words (offset: unsigned value) of one scenario step of the golden
    file, without the DSP's tick."""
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
    return words


def signed(word):
    return struct.unpack("<i", struct.pack("<I", word))[0]


def golden_words(path, label, size):
    """The effect area's words of one scenario step of the golden file."""
    words = golden_step(path, label)
    return [signed(words[EFFECT_AT + 4 * i]) for i in range(size // 4)]


def compare(expected, actual, byte_offsets):
    """A reference's words (offset: value) against the golden words; of the
    words at `byte_offsets` only the first byte counts. 1 where any differs."""
    failures = 0
    for offset, word in sorted(expected.items()):
        got = actual[offset // 4]
        if offset in byte_offsets:
            got &= 0xFF
        if got != word:
            print("byte %d: golden %d, reference %d" % (offset, got, word))
            failures += 1
    return 1 if failures else 0


def open_area(path):
    with open(path, "rb") as f:
        return mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)


def slot_record(area, slot):
    """Where slot record `slot` lies in the block the DSP reads: the last one written."""
    block = BLOCKS_AT + ((area[COUNTER_AT] + 3) % 4) * BLOCK_SIZE
    return block + RECORDS_AT + RECORD_SIZE * int(slot)


def decode_effect(object_file, protoc, schema_root):
    """The object file's last item decoded by protoc as an Effect, as text."""
    # "Tavu", a sized FileInfo, then each item sized.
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
    return decoded.stdout.decode()


def main(area_path, slot, size, golden, label, object_file, protoc, schema_root, name, case, byte_words="",
         skipped_words="", index=None):
    size = int(size)
    area = open_area(area_path)
    record = slot_record(area, slot)
    effect = list(struct.unpack_from("<%di" % (size // 4), area, record + EFFECT_AT))
    if index is not None:
        held = struct.unpack_from("<H", area, record + 10)[0]
        check(held == int(index), "the slot header's registry index %d is %s" % (held, index))
    expected = golden_words(golden, label, size)
    # Bytes 4 to 7 are the DSP's tick, not the effect's.
    effect[1] = expected[1] = 0
    for item in [o for o in byte_words.split(",") if o]:
        offset, _, width = item.partition(":")
        mask = (1 << (8 * int(width or 1))) - 1
        effect[int(offset) // 4] &= mask
        expected[int(offset) // 4] &= mask
    for offset in [int(o) for o in skipped_words.split(",") if o]:
        effect[offset // 4] = expected[offset // 4] = 0
    check(effect == expected, "the slot's effect words are the golden '%s':\n%s\n%s" % (label, effect, expected))

    text = decode_effect(object_file, protoc, schema_root)
    check('name: "%s"' % name in text, "the slot's name: " + text)
    check(case + " {" in text and "\n  common {" in text.split(case + " {", 1)[-1],
          "%s with common: %s" % (case, text))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:14]))
