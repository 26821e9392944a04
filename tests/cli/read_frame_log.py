#!/usr/bin/env python3
"""Reads a CYCFRAME frame log and prints one line per record: frame, cycles, and the sizes."""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'CYCFRAME', 'magic'
(version,) = struct.unpack_from('<I', data, 8)
assert version == 2, version
pos = 12
while pos < len(data):
    frame, cycles, ram, ciram, wram, chr_ram, index, fds = struct.unpack_from('<IQIIIIII', data, pos)
    assert ram == 2048 and index == 0x1E000 and fds == 0, (ram, index, fds)
    size = 36 + 32 + 256 + ram + ciram + wram + chr_ram + index + fds
    assert pos + size <= len(data), 'truncated record'
    print(frame, cycles, ciram, wram, chr_ram)
    pos += size
assert pos == len(data)
