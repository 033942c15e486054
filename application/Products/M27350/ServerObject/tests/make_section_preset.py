#!/usr/bin/env python3
"""Writes a section preset object file from protobuf text.

usage: make_section_preset.py PROTOC OUT TYPE TEXTFILE [-I ROOT ...]
TYPE is "Track" (a ".track" preset) or "TrackEffectRack" (a
".trackeffectrack" preset); TEXTFILE holds the message in protobuf text
format.
"""
import struct
import subprocess
import sys

SCHEMAS = {"Track": "Bank/Track.proto", "TrackEffectRack": "Bank/TrackEffectRack.proto"}


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field(number, wire, payload):
    return varint(number << 3 | wire) + payload


def length_delimited(number, data):
    return field(number, 2, varint(len(data)) + data)


def main():
    protoc, out, type_name, text_file = sys.argv[1:5]
    with open(text_file, encoding="utf-8") as handle:
        text = handle.read()
    includes = sys.argv[5:]
    encoded = subprocess.run(
        [protoc, *includes, "--encode=TavuProtocolMessage." + type_name, SCHEMAS[type_name]],
        input=text.encode(), stdout=subprocess.PIPE, check=True).stdout
    # FileInfo: format version 1, one payload of one item, version 0.
    payload_info = length_delimited(1, type_name.encode()) + field(3, 0, varint(1))
    file_info = field(1, 0, varint(1)) + length_delimited(2, payload_info)
    with open(out, "wb") as handle:
        handle.write(b"Tavu")
        handle.write(struct.pack("<I", len(file_info)) + file_info)
        handle.write(struct.pack("<I", len(encoded)) + encoded)


if __name__ == "__main__":
    main()
