#!/usr/bin/env python3
"""Writes the content patch's test cases into a folder: payload.bin (262,144 seeded bytes),
NAME.ips files, NAME.out (the payload patched by this script's own applier, for good patches)
and cases.txt: one line "NAME good|bad" per patch, then "crc NAME HEX" lines with zlib's CRC-32
of the payload and of each good result, taken without the final inversion.

usage: ips_cases.py FOLDER
"""
import os
import random
import struct
import sys
import zlib

PAYLOAD = 262144
END = 16 + PAYLOAD


def rec(offset, data):
    return struct.pack(">I", offset)[1:] + struct.pack(">H", len(data)) + data


def run(offset, count, byte):
    return struct.pack(">I", offset)[1:] + b"\0\0" + struct.pack(">HB", count, byte)


def ips(*records, tail=b"EOF", magic=b"PATCH"):
    return magic + b"".join(records) + tail


def apply(payload, patch):
    out = bytearray(payload)
    at = 5
    while patch[at:at + 3] != b"EOF":
        offset = int.from_bytes(patch[at:at + 3], "big")
        size = int.from_bytes(patch[at + 3:at + 5], "big")
        at += 5
        if size:
            data = patch[at:at + size]
            at += size
        else:
            count, byte = struct.unpack(">HB", patch[at:at + 3])
            data = bytes([byte]) * count
            at += 3
        if offset < 16:
            continue
        out[offset - 16:offset - 16 + len(data)] = data
    return bytes(out)


def crc(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def main():
    folder = sys.argv[1]
    rng = random.Random(262144)
    payload = bytes(rng.randrange(256) for _ in range(PAYLOAD))
    open(os.path.join(folder, "payload.bin"), "wb").write(payload)
    good = {
        "records": ips(rec(7, bytes(9)), rec(16, b"\x01\x02\x03"), rec(0x8010, bytes(range(200))),
                       run(0x20010, 300, 0xA5)),
        "header_run": ips(run(7, 9, 0), rec(100, b"\xff")),
        "last_byte": ips(rec(END - 1, b"\x5a")),
        "reach_end": ips(run(END - 10, 10, 0x11)),
        "empty": ips(),
    }
    bad = {
        "past_end": ips(rec(END - 10, bytes(11))),
        "run_past_end": ips(run(END - 1, 2, 0)),
        "after_eof": ips(rec(16, b"\x01"), tail=b"EOF\0"),
        "no_patch": ips(rec(16, b"\x01"), magic=b"PATCX"),
        "no_eof": ips(rec(16, b"\x01"), tail=b""),
        "short_eof": ips(rec(16, b"\x01"), tail=b"EO"),
        "header_byte": ips(rec(0, b"N")),
        "header_nonzero": ips(rec(7, bytes(8) + b"\x01")),
        "header_run_nonzero": ips(run(7, 9, 1)),
        "header_short": ips(rec(7, bytes(8))),
        "empty_run": ips(run(100, 0, 7)),
        "truncated_data": b"PATCH" + struct.pack(">I", 100)[1:] + b"\0\x10" + b"abc" + b"EOF",
        "truncated_run": b"PATCH" + struct.pack(">I", 100)[1:] + b"\0\0\0" + b"EOF",
        "too_short": b"PATCHEO",
    }
    lines = []
    for name, patch in good.items():
        open(os.path.join(folder, name + ".ips"), "wb").write(patch)
        out = apply(payload, patch)
        open(os.path.join(folder, name + ".out"), "wb").write(out)
        lines.append(f"{name} good")
    for name, patch in bad.items():
        open(os.path.join(folder, name + ".ips"), "wb").write(patch)
        lines.append(f"{name} bad")
    lines.append(f"crc payload {crc(payload):08x}")
    for name, patch in good.items():
        lines.append(f"crc {name} {crc(apply(payload, patch)):08x}")
    open(os.path.join(folder, "cases.txt"), "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
