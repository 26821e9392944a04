#!/usr/bin/env python3
"""Writes the crafted ZIP archives the reader and extractor tests use into one folder.

Real archives come from zipfile; hostile ones are real archives with central-directory fields
rewritten, or directories forged with struct (declared sizes without payload)."""
import io
import os
import struct
import sys
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def archive(members, method=zipfile.ZIP_DEFLATED, comment=b""):
    """members: list of (name, bytes) or (ZipInfo, bytes)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in members:
            z.writestr(name, data)
        z.comment = comment
    return buf.getvalue()


def central_offsets(data):
    eocd = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, eocd + 10)
    at, found = offset, []
    for _ in range(count):
        found.append(at)
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + n + e + c
    return found


def patch_central(data, index, offset, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, central_offsets(bytes(data))[index] + offset, value)
    return bytes(data)


def forged(entries, comment=b""):
    """A central directory only: (name, method, crc, csize, usize, attrs, flags) per entry."""
    cd = b""
    for name, method, crc, csize, usize, attrs, flags in entries:
        cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0, crc, csize, usize,
                          len(name), 0, 0, 0, 0, attrs, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(cd), 0, len(comment))
    return cd + end + comment


def info(name, attrs):
    zi = zipfile.ZipInfo(name)
    zi.external_attr = attrs
    zi.compress_type = zipfile.ZIP_STORED
    return zi


payload = bytes(range(256)) * 40

# Accepted archives.
write("empty.zip", archive([]))
write("folders.zip", archive([("top.txt", b"top\n"), ("a/", b""), ("a/b/c.bin", payload), ("a/empty/", b""),
                              ("d/e.txt", b"hello " * 500)]))
write("backslash_dir.zip", archive([("dir\\sub\\", b""), ("dir\\sub\\f.txt", b"x")]))
write("allowed_names.zip", archive([("a/com10", b"1"), ("a/comx", b"2"), ("a/lpt0", b"3"), ("a/x.y.z", b"4"),
                                    ("\u00e9t\u00e9/caf\u00e9.txt", b"5")]))
write("many.zip", archive([("f%04d.txt" % i, (b"%d\n" % i) * (i % 7)) for i in range(300)]))
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    for level in range(10):
        z.writestr(zipfile.ZipInfo("level%d.bin" % level), payload + b"abc" * level * 1000,
                   compress_type=zipfile.ZIP_DEFLATED, compresslevel=level)
write("levels.zip", buf.getvalue())
write("comment_65535.zip", archive([("c.txt", b"c")], comment=b"\x00" * 65535))
write("count_4096.zip", forged([(b"e%d" % i, 0, 0, 0, 0, 0, 0) for i in range(4096)]))
write("size_two_halves.zip", forged([(b"a", 0, 0, 0, 134217728, 0, 0), (b"b", 0, 0, 0, 134217728, 0, 0)]))

# Refused archives: file name -> message (the test holds the expected texts).
write("short_21.bin", b"PK\x05\x06" + b"\x00" * 17)
write("end_missing.zip", b"\x00" * 100)
# The end record lies 65,536 bytes of comment before the end: too far back to be searched for.
data = archive([("c.txt", b"c")], comment=b"\x00" * 65535) + b"\x00"
write("comment_65536.zip", data)
write("count_4097.zip", forged([(b"e%d" % i, 0, 0, 0, 0, 0, 0) for i in range(4097)]))
write("size_over.zip", forged([(b"a", 0, 0, 0, 134217728, 0, 0), (b"b", 0, 0, 0, 134217728, 0, 0),
                               (b"c", 0, 0, 0, 1, 0, 0)]))
good = archive([("a.txt", b"a"), ("b.txt", b"b")])
write("cd_past_end.zip", good[:-22] + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, 0xFFFF, 0, 0))
write("bad_signature.zip", patch_central(good, 1, 0, "<I", 0x02014B51))
write("name_truncated.zip", patch_central(good, 1, 28, "<H", 0x4000))
write("method_12_forged.zip", patch_central(good, 0, 10, "<H", 12))
write("encrypted_stored.zip", patch_central(archive([("s.txt", b"s")], zipfile.ZIP_STORED), 0, 8, "<H", 1))
write("reparse.zip", archive([(info("r.txt", 0x400), b"r")]))
write("symlink_attr.zip", archive([(info("l", (0o120777 << 16)), b"target")]))
write("duplicate.zip", archive([("Data/A.bin", b"1"), ("data/a.BIN", b"2")]))
write("duplicate_dir_file.zip", archive([("x/", b""), ("x", b"2")]))
write("not_utf8.zip", forged([(b"caf\xe9.txt", 0, 0, 0, 0, 0, 0)]))
write("overlong_utf8.zip", forged([(b"\xc0\xaf.txt", 0, 0, 0, 0, 0, 0)]))
unsafe = ["../x", "a/../b", "/abs", "\\abs", "C:x", "a:b", "a/aux.txt", "a/AUX", "nul.txt", "a/com1", "a/lpt9.txt",
          "a/x.", "a/x ", "a//b", "a/./b", ".", "a*b", "a?b", "a<b", "a>b", "a|b", 'a"b', "a\x01b", "\\", "/", "a\\..\\b"]
for i, name in enumerate(unsafe):
    write("unsafe_%02d.zip" % i, forged([(name.encode("utf-8"), 0, 0, 0, 0, 0, 0)]))
write("unsafe_long.zip", forged([(b"n" * 513, 0, 0, 0, 0, 0, 0)]))
write("safe_long.zip", forged([(b"n" * 512, 0, 0, 0, 0, 0, 0)]))

# Extraction failures: real payloads, central-directory fields rewritten.
stored = archive([("s.bin", payload)], zipfile.ZIP_STORED)
deflated = archive([("dir/d.bin", payload)])
write("stored_size_mismatch.zip", patch_central(stored, 0, 24, "<I", len(payload) + 1))
d_usize = zipfile.ZipFile(io.BytesIO(deflated)).infolist()[0].file_size
write("deflate_one_more.zip", patch_central(deflated, 0, 24, "<I", d_usize - 1))
write("deflate_one_short.zip", patch_central(deflated, 0, 24, "<I", d_usize + 1))
write("bad_crc.zip", patch_central(archive([("first.txt", b"ok"), ("sub/bad.bin", payload)]), 1, 16, "<I",
                                   zlib.crc32(payload) ^ 1))
write("local_offset_bad.zip", patch_central(stored, 0, 42, "<I", 10))
write("payload_past_end.zip", patch_central(stored, 0, 20, "<I", len(payload) + 100))
