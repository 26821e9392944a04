#!/usr/bin/env python3
"""Decodes a PNG written by the host with nothing but zlib, checking every CRC.

Usage: png_decode.py FILE OUT_RGB
Prints 'WIDTH HEIGHT' then one line per stored deflate block: 'FINAL LENGTH'.
Writes the unfiltered RGB bytes to OUT_RGB."""
import struct
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos = 8
chunks = []
while pos < len(data):
    (length,) = struct.unpack('>I', data[pos:pos + 4])
    ctype = data[pos + 4:pos + 8]
    body = data[pos + 8:pos + 8 + length]
    (crc,) = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(ctype + body) == crc, 'crc of %r' % ctype
    chunks.append((ctype, body))
    pos += 12 + length
assert [c[0] for c in chunks] == [b'IHDR', b'IDAT', b'IEND'], [c[0] for c in chunks]
w, h, depth, ctype, comp, filt, inter = struct.unpack('>IIBBBBB', chunks[0][1])
assert (depth, ctype, comp, filt, inter) == (8, 2, 0, 0, 0)
stream = chunks[1][1]
raw = zlib.decompress(stream)  # checks the Adler-32 too
print(w, h)
p = 2
while True:
    final = stream[p] & 1
    assert stream[p] >> 1 == 0, 'stored block type'
    n, nn = struct.unpack('<HH', stream[p + 1:p + 5])
    assert n ^ nn == 0xFFFF
    print(final, n)
    p += 5 + n
    if final:
        break
assert p + 4 == len(stream), 'trailing bytes after the final block'
rgb = bytearray()
row = 3 * w + 1
assert len(raw) == row * h
for y in range(h):
    assert raw[y * row] == 0, 'filter byte'
    rgb += raw[y * row + 1:(y + 1) * row]
open(sys.argv[2], 'wb').write(rgb)
