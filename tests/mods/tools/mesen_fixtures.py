"""Mesen HD pack downloads for the import tests, written with zipfile into the folder given."""
import io
import os
import sys
import zipfile

out = sys.argv[1]
HIRES = b"<ver>106\n<supportedRom>" + b"AB" * 20 + b"\n<tile>0,1,2\n"


def zip_bytes(files):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            z.writestr(name, data)
    return buf.getvalue()


def pack(prefix=""):
    return [(prefix + "hires.txt", HIRES), (prefix + "tiles/a.png", b"png-a"), (prefix + "notes.txt", b"inside")]


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


write("flat.zip", zip_bytes(pack("Pack/") + [("readme.txt", b"read me")]))
write("rooted.zip", zip_bytes(pack() + pack("sub/")))
write("deeper.zip", zip_bytes(pack("top/") + pack("top/sub/")))
inner1 = zip_bytes(pack("One/"))
inner2 = zip_bytes(pack("Two/"))
write("two.zip", zip_bytes([("one.zip", inner1), ("two.zip", inner2)]))
write("inner.zip", inner1)
level3 = zip_bytes([("c.zip", zip_bytes(pack("P/")))])
write("three.zip", zip_bytes([("b.zip", level3)]))
write("four.zip", zip_bytes([("b.zip", zip_bytes([("c.zip", zip_bytes([("d.zip", zip_bytes(pack("P/")))]))]))]))
# 4,097 entries spread over an outer archive and a nested one, each far below the limit.
many_inner = zip_bytes([("f%04d.bin" % i, b"") for i in range(2099)] + pack("P/"))
write("many.zip", zip_bytes([("f%04d.bin" % i, b"") for i in range(1994)] + [("inner.zip", many_inner)]))
write("nover.zip", zip_bytes([("Pack/hires.txt", b"<tile>1\n")]))
write("twopatch.zip", zip_bytes([("hires.txt", b"<ver>1\n<patch>a.ips," + b"0" * 40 + b"\n<patch>a.ips," + b"0" * 40 + b"\n"), ("a.ips", b"PATCHEOF")]))
write("patch.zip", zip_bytes([("hires.txt", b"<ver>1\n<patch> a.ips , " + b"AB" * 20 + b"\n"), ("a.ips", b"PATCHEOF")]))
os.makedirs(os.path.join(out, "folder", "tiles"), exist_ok=True)
for name, data in pack():
    write(os.path.join("folder", name), data)
