#!/usr/bin/env python3
"""Runs the reference upload transcript against the sample-upload service.

One command line, then wait for its reply; a data block only after the
command's "200 OK". Prints every reply as received (CR LF shown as \\r\\n)
and "closed" when the service closed the connection after the last reply.
"""
import socket
import struct
import sys


def pcm_bytes(count):
    return bytes((i * 7 + 3) % 256 for i in range(count))


def multisample_record():
    # First zone 0, one zone, no further start offsets, the name padded.
    return struct.pack(">HBb", 0, 1, 0) + b"Test Multi".ljust(24, b" ")


def keyzone_record():
    # Sample 0, original channels, top key 127, original key 60, level 0,
    # pan centre.
    record = bytearray(22)
    struct.pack_into(">HBBB", record, 0, 0, 0, 127, 60)
    record[9] = 64
    return bytes(record)


def sample_record():
    # 48000 Hz, mono, 2 bytes a frame, end 500, every start offset 0, own data.
    record = bytearray(86)
    struct.pack_into(">IbBBB", record, 0, 48000, 0, 0, 1, 2)
    struct.pack_into(">I", record, 20, 500)
    struct.pack_into(">H", record, 84, 0xFFFF)
    return bytes(record)


REFERENCE = [
    ("VERS 102", None),
    ("BANK 5 1", None),
    ("NAME Test Bank", None),
    ("ALOC 0 86 22 28 0", None),
    ("WMLT 28 0", multisample_record()),
    ("WREL 22 0", keyzone_record()),
    ("WSMP 86 0", sample_record()),
    ("WPCM 1000 0 0 2 1000", pcm_bytes(1000)),
    ("SAVE", None),
    ("QUIT", None),
    ("DONE", None),
]


def read_reply(conn):
    reply = b""
    while not reply.endswith(b"\r\n"):
        piece = conn.recv(1)
        if not piece:
            break
        reply += piece
    return reply


def main():
    port = int(sys.argv[1])
    with socket.create_connection(("127.0.0.1", port), timeout=60) as conn:
        for line, data in REFERENCE:
            conn.sendall(line.encode() + b"\r\n")
            reply = read_reply(conn)
            print(repr(reply)[2:-1])
            if data is not None and reply == b"200 OK\r\n":
                conn.sendall(data)
                print(repr(read_reply(conn))[2:-1])
        if conn.recv(1) == b"":
            print("closed")


if __name__ == "__main__":
    main()
