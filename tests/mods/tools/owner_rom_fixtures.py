#!/usr/bin/env python3
"""Writes owner-ROM images into a folder: one NES payload in every header form, one N64 image
in its three byte orders, and the broken forms. Prints the SHA-1 of each payload (hashlib)."""
import hashlib
import random
import sys

out = sys.argv[1]
rng = random.Random(5113)


def write(name, data):
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)


def header(prg, chr_, b6=0, b7=0, b9=0):
    return b"NES\x1a" + bytes([prg, chr_, b6, b7, 0, b9]) + bytes(6)


nes = rng.randbytes(16384 + 8192)
write("headerless.nes", nes)
write("ines.nes", header(1, 1) + nes)
write("nes2.nes", header(1, 1, b7=0x08) + nes)
write("trainer.nes", header(1, 1, b6=0x04) + nes)
write("exponent-low.nes", header(1, 1, b7=0x08, b9=0x0F) + nes)
write("exponent-high.nes", header(1, 1, b7=0x08, b9=0xF0) + nes)
write("prg-257.nes", header(1, 1, b7=0x08, b9=0x01) + nes)
write("appended.nes", header(1, 1) + nes + b"\x00")
write("truncated.nes", header(1, 1) + nes[:-1])
write("headerless-short.nes", nes[:-1])
write("flipped.nes", header(1, 1) + bytes([nes[0] ^ 1]) + nes[1:])

z64 = b"\x80\x37\x12\x40" + rng.randbytes(4094)  # 4098: a pair left over
write("image.z64", z64)
v64 = bytearray(z64)
for i in range(0, len(v64) - 1, 2):
    v64[i], v64[i + 1] = v64[i + 1], v64[i]
write("image.v64", bytes(v64))
n64 = bytearray(z64)
for i in range(0, len(n64) - 3, 4):
    n64[i:i + 4] = n64[i:i + 4][::-1]
write("image.n64", bytes(n64))
write("unknown.z64", b"\x12\x34\x56\x78" + z64[4:])
write("long.z64", z64 + b"\x00")
write("tiny.n64", z64[:3])

print("nes", hashlib.sha1(nes).hexdigest())
print("n64", hashlib.sha1(z64).hexdigest())
print("tiny", hashlib.sha1(z64[:3]).hexdigest())
