#!/usr/bin/env python3
"""Reference writer for IPS, IPS32 and BPS patches, from the published formats.

usage: patch_writer.py ips|ips32|bps SOURCE TARGET OUT
IPS cannot shrink an image: the target must be at least as long as the source."""
import sys
import zlib


def ips(source, target, wide):
    width, marker = (4, b"EEOF") if wide else (3, b"EOF")
    assert len(target) >= len(source)
    out = bytearray(b"IPS32" if wide else b"PATCH")
    i = 0
    while i < len(target):
        # Bytes past the source always count as changed: the image grows only through records.
        differs = i >= len(source) or source[i] != target[i]
        if not differs:
            i += 1
            continue
        start = i
        if start.to_bytes(width, "big") == marker:  # an offset spelling the end marker: start earlier
            start -= 1
        end = i
        while end < len(target) and end - start < 0xFFFF and (end >= len(source) or source[end] != target[end]):
            end += 1
        end = max(end, i + 1)
        chunk = target[start:end]
        if len(chunk) >= 8 and chunk.count(chunk[0]) == len(chunk):
            out += start.to_bytes(width, "big") + b"\x00\x00" + len(chunk).to_bytes(2, "big") + chunk[:1]
        else:
            out += start.to_bytes(width, "big") + len(chunk).to_bytes(2, "big") + chunk
        i = end
    return bytes(out + marker)


def number(n):
    out = bytearray()
    while True:
        x = n & 0x7F
        n >>= 7
        if n == 0:
            out.append(0x80 | x)
            return bytes(out)
        out.append(x)
        n -= 1


def bps(source, target, metadata=b"ref"):
    out = bytearray(b"BPS1" + number(len(source)) + number(len(target)) + number(len(metadata)) + metadata)
    index = {}
    for p in range(len(source) - 7):
        index.setdefault(source[p:p + 8], p)
    pending = bytearray()
    source_cursor = target_cursor = 0

    def action(kind, length):
        out.extend(number(((length - 1) << 2) | kind))

    def relative(delta):
        out.extend(number((abs(delta) << 1) | (1 if delta < 0 else 0)))

    def flush():
        if pending:
            action(1, len(pending))
            out.extend(pending)
            pending.clear()

    i = 0
    while i < len(target):
        k = 0
        while i + k < len(source) and i + k < len(target) and source[i + k] == target[i + k]:
            k += 1
        if k >= 4:
            flush()
            action(0, k)
            i += k
            continue
        run = 0
        while i > 0 and i + run < len(target) and target[i + run] == target[i - 1]:
            run += 1
        if run >= 4:  # run-length expansion: copy from one byte behind the output
            flush()
            action(3, run)
            relative((i - 1) - target_cursor)
            target_cursor = i - 1 + run
            i += run
            continue
        at = index.get(bytes(target[i:i + 8]))
        if at is not None:
            m = 8
            while i + m < len(target) and at + m < len(source) and target[i + m] == source[at + m]:
                m += 1
            flush()
            action(2, m)
            relative(at - source_cursor)
            source_cursor = at + m
            i += m
            continue
        pending.append(target[i])
        i += 1
    flush()
    out += zlib.crc32(source).to_bytes(4, "little") + zlib.crc32(target).to_bytes(4, "little")
    out += zlib.crc32(bytes(out)).to_bytes(4, "little")
    return bytes(out)


def main():
    kind, src, tgt, dst = sys.argv[1:5]
    source = open(src, "rb").read()
    target = open(tgt, "rb").read()
    if kind == "bps":
        data = bps(source, target)
    else:
        data = ips(source, target, kind == "ips32")
    open(dst, "wb").write(data)


main()
