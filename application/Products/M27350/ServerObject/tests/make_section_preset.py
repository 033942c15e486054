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


def encode(protoc, includes, message, schema, text):
    return subprocess.run([protoc, *includes, "--encode=TavuProtocolMessage." + message, schema],
                          input=text.encode(), stdout=subprocess.PIPE, check=True).stdout


def main():
    protoc, out, type_name, text_file = sys.argv[1:5]
    with open(text_file, encoding="utf-8") as handle:
        text = handle.read()
    includes = sys.argv[5:]
    encoded = encode(protoc, includes, type_name, SCHEMAS[type_name], text)
    # Format version 1, one payload of one item, version 0.
    file_info = encode(protoc, includes, "FileInfo", "Storage/FileInfo.proto",
                       'tavu_file_version: 1 payload_info { type: "%s" num_items: 1 }' % type_name)
    with open(out, "wb") as handle:
        handle.write(b"Tavu")
        handle.write(struct.pack("<I", len(file_info)) + file_info)
        handle.write(struct.pack("<I", len(encoded)) + encoded)


if __name__ == "__main__":
    main()
