#!/usr/bin/env python3
"""Builds update packages byte by byte for the installer's tests.

Input: a JSON description on the command line (or in a file given with @).
  {"out": path, "chunks": [chunk...], "head": "good"|"bad", "volume_size": N}
Chunk kinds:
  {"kind": "header", "version": [3,16,7,9], "flags": 0, "type": 2,
   "entries": [["41423132", "###"]], "texts": [...6 texts...], "count": N?}
  {"kind": "image", "type": 12, "file": path, "corrupt": false}
  {"kind": "xml", "file": path}
  {"kind": "raw", "type": T, "hex": "...", "size": N?}    size overrides the header
  {"kind": "qt", "type": T, "file": path}                  a bare "qt" stream
"""
import hashlib
import json
import struct
import sys
import zlib


def frame(chunk_type, payload, size=None):
    stated = len(payload) if size is None else size
    pad = (4 - len(payload) % 4) % 4
    return struct.pack('<II', chunk_type, stated) + payload + b'\0' * pad


def header_payload(c):
    version = bytes(c.get('version', [3, 16, 7, 9]))
    entries = b''
    for machine, custom in c.get('entries', []):
        entries += bytes.fromhex(machine) + custom.encode('latin-1')[:3].ljust(3, b'\0') + b'\0'
    count = c.get('count', len(c.get('entries', [])))
    texts = c.get('texts', ['unknown', 'unknown', '03/15/2011', '14:07', 'test package', '/tmp/t.pkg'])
    body = version + bytes([c.get('flags', 0), 0, 0, 0]) + struct.pack('<HH', c.get('type', 2), count) + entries
    for text in texts:
        body += text.encode('latin-1') + (b'' if c.get('unterminated') else b'\0')
    return body


def qt_stream(data):
    out = b''
    for i in range(0, len(data), 1048576):
        piece = data[i:i + 1048576]
        packed = struct.pack('>I', len(piece)) + zlib.compress(piece, 9)
        out += struct.pack('<II', 256, len(packed)) + packed + b'\0' * ((4 - len(packed) % 4) % 4)
    return out + struct.pack('<II', 257, 0)


def build(desc):
    body = b''
    for c in desc['chunks']:
        kind = c['kind']
        if kind == 'header':
            body += frame(1, header_payload(c), c.get('size'))
        elif kind == 'image':
            data = open(c['file'], 'rb').read()
            digest = hashlib.md5(data).digest()
            if c.get('corrupt'):
                data = data[:-1] + bytes([data[-1] ^ 0xFF])
            body += frame(c['type'], digest + data, c.get('size'))
        elif kind == 'xml':
            body += frame(0, open(c['file'], 'rb').read())
        elif kind == 'qt':
            body += frame(c['type'], qt_stream(open(c['file'], 'rb').read()))
        elif kind == 'raw':
            body += frame(c['type'], bytes.fromhex(c.get('hex', '')), c.get('size'))
        else:
            raise SystemExit('unknown chunk kind ' + kind)
    head = hashlib.md5(body).digest()
    if desc.get('head') == 'bad':
        head = bytes(16)
    package = head + body
    out = desc['out']
    size = desc.get('volume_size')
    if not size:
        open(out, 'wb').write(package)
        return
    for n, start in enumerate(range(0, len(package), size)):
        name = out if n == 0 else '%s.%03d' % (out, n + 1)
        open(name, 'wb').write(package[start:start + size])


if __name__ == '__main__':
    arg = sys.argv[1]
    build(json.loads(open(arg[1:]).read() if arg.startswith('@') else arg))
