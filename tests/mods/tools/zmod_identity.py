#!/usr/bin/env python3
"""Reference for the generic mod runtime's identity: SHA-256 over length-prefixed fields.

Arguments are fields in order: "t:TEXT" appends a text field, "h:HEX" a field of the bytes the
hexadecimal spells, "r:HEX" those bytes without a length prefix, "c:PATH" the content identity
of a file or folder. Prints the digest as 64 lower-case hexadecimal digits; with
--bytes, prints the whole field string in hexadecimal instead.
"""
import hashlib
import os
import struct
import sys


def field(data, raw):
    data += struct.pack('<Q', len(raw)) + raw


def file_sha(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest().encode()


def content(data, path):
    if os.path.isfile(path):
        field(data, b'file')
        field(data, file_sha(path))
        return
    files = []
    for top, dirs, names in os.walk(path):
        for n in names:
            full = os.path.join(top, n)
            files.append((os.fsencode(os.path.relpath(full, path)).replace(os.sep.encode(), b'/'), full))
    files.sort()
    field(data, b'directory')
    field(data, str(len(files)).encode())
    for rel, full in files:
        field(data, rel)
        field(data, file_sha(full))


def main(args):
    show_bytes = args and args[0] == '--bytes'
    if show_bytes:
        args = args[1:]
    data = bytearray()
    for a in args:
        kind, value = a[:2], a[2:]
        if kind == 't:':
            field(data, os.fsencode(value))
        elif kind == 'h:':
            field(data, bytes.fromhex(value))
        elif kind == 'r:':
            data += bytes.fromhex(value)
        elif kind == 'c:':
            content(data, value)
        else:
            raise SystemExit('bad argument ' + a)
    print(bytes(data).hex() if show_bytes else hashlib.sha256(bytes(data)).hexdigest())


main(sys.argv[1:])
