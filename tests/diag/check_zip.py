"""Checks a bug-report archive with Python's zipfile and prints one line per entry:
name, size, CRC-32 (checked against zlib over the data). Exits 1 on any fault."""
import sys
import zipfile
import zlib

with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        print("bad entry", bad)
        sys.exit(1)
    for info in z.infolist():
        data = z.read(info.filename)
        if zlib.crc32(data) != info.CRC or len(data) != info.file_size or info.compress_type != 0:
            print("mismatch", info.filename)
            sys.exit(1)
        if info.date_time != (1980, 0, 0, 0, 0, 0) or info.flag_bits & 0x800:
            print("header fields", info.filename, info.date_time, info.flag_bits)
            sys.exit(1)
        print(info.filename, len(data), "%08x" % info.CRC)
