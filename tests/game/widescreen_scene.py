#!/usr/bin/env python3
"""The widescreen renderer on the stand-in's level scene, headless.

usage: widescreen_scene.py GRAVENHALL IMAGE

The scene starts when $07F0 is written (1: terrain only, 2: with objects). The margins of the
--present-out picture are checked against an independent decoder of the level format written
here, fed from the host's own memory dump of the last frame (RAM, nametables, palette and
character RAM) and the image's program ROM; the console part against the dump's picture.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window", "run"))
from window_client import check, verdict  # noqa: E402

SCENE_START = "7F0=%02X@+30"


def run(exe, image, folder, *args):
    r = subprocess.run([exe, image, *args], cwd=folder, capture_output=True, text=True, timeout=300)
    return r.returncode, r.stdout, r.stderr


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        n, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), (depth, kind)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = 3 if kind == 2 else 4
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def read_dump(path):
    out = {"frame": []}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "frame":
            out["frame"].append([int(w, 16) for w in words[2:]])
        elif words[0] in ("ram", "ciram", "palette", "chr_ram"):
            out.setdefault(words[0], bytearray()).extend(int(w, 16) for w in words[2:])
    return out


class Level:
    """The level format: column map, 32-pixel column records of 16x16 metatiles, metatile tiles,
    attribute records; patterns from the character banks the descriptor names."""

    def __init__(self, ram, prg, chr_ram):
        self.ram, self.prg, self.chr = ram, prg, chr_ram
        self.bank = ram[0x40] & 7
        self.ptr = [ram[0x60 + 2 * i] | ram[0x61 + 2 * i] << 8 for i in range(4)]
        self.page_offset = ram[0x51]
        self.width = (ram[0x32E] + 1) * 256
        self.bg_banks = (ram[0x3C], ram[0x3D])

    def byte(self, address):
        bank = 7 if address >= 0xC000 else self.bank
        return self.prg[bank * 0x4000 + (address & 0x3FFF)]

    def pattern(self, bank, tile, row):
        base = (bank % (len(self.chr) // 0x1000)) * 0x1000 + tile * 16 + row
        return self.chr[base], self.chr[base + 8]

    def pixel(self, x, y):
        """(palette, colour) of level pixel x on screen row y; the background table at $0000."""
        index = (((self.page_offset + x // 256) * 8) & 0x7FF) | ((x // 32) & 7)
        entry = self.ptr[1] + 2 * index
        column, attribute = self.byte(entry), self.byte(entry + 1)
        metatile = self.byte(self.ptr[0] + column * 24 + y // 16 + (12 if x & 16 else 0))
        tile = self.byte(self.ptr[3] + metatile * 4 + ((y // 8) & 1) * 2 + ((x // 8) & 1))
        attr = self.byte(self.ptr[2] + attribute * 6 + y // 32)
        palette = (attr >> ((((y // 16) & 1) * 2 + ((x // 16) & 1)) * 2)) & 3
        p0, p1 = self.pattern(self.bg_banks[0], tile, y & 7)
        bit = 7 - (x & 7)
        return palette, ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1


def status_pixel(dump, level_chr_bank, chr_ram, y, x):
    """Nametable pixel at (x mod 512, y) with vertical mirroring: (palette, colour)."""
    x &= 511
    ciram = dump["ciram"]
    nt = 0x400 if x & 256 else 0
    tile = ciram[nt + (y // 8) * 32 + ((x // 8) & 31)]
    attr = ciram[nt + 0x3C0 + (y // 32) * 8 + ((x // 32) & 7)]
    palette = (attr >> ((((y // 16) & 1) * 2 + ((x // 16) & 1)) * 2)) & 3
    base = (level_chr_bank % 2) * 0x1000 + tile * 16 + (y & 7)
    bit = 7 - (x & 7)
    return palette, ((chr_ram[base] >> bit) & 1) | ((chr_ram[base + 8] >> bit) & 1) << 1


def expected_origin(width, camera, level_width):
    if width < level_width:
        return max(min(camera, (width - 256) // 2), camera + width - level_width)
    return (width - level_width) // 2 + camera


def check_picture(exe, image, prg, folder, aspect, frames, *pokes):
    name = f"terrain {aspect} at frame {frames} {' '.join(pokes)}"
    extra = [a for p in pokes for a in ("--gh-poke", p)]
    rc, _, err = run(exe, image, folder, "--frames", str(frames), "--gh-poke", SCENE_START % 1, *extra, "--widescreen",
                     aspect, "--widescreen-report", "report.jsonl", "--present-out", "shot.png", "--mem-frame",
                     str(frames - 1), "--mem-out", "mem.txt")
    check(rc == 0, f"{name}: status {rc}: {err[-400:]}")
    if rc:
        return
    lines = [json.loads(t) for t in open(os.path.join(folder, "report.jsonl"))]
    check([r["frame"] for r in lines] == list(range(60, frames + 1, 60)), f"{name}: report frames {lines}")
    last = lines[-1]
    check(last["scene"] == 2 and last["terrain_samples"] > 0 and last["terrain_errors"] == 0,
          f"{name}: verification {last}")
    dump = read_dump(os.path.join(folder, "mem.txt"))
    ram, palette = dump["ram"], dump["palette"]
    level = Level(ram, prg, dump["chr_ram"])
    w, h, rows = read_png(os.path.join(folder, "shot.png"))
    check(w == last["width"] and h == 240, f"{name}: picture {w}x{h}")
    camera = last["camera"]
    check(abs(camera - (ram[0x50] * 256 + ram[0x25])) <= 1, f"{name}: camera {camera} against RAM")
    origin, x0 = expected_origin(w, camera, level.width), (w - 256) // 2
    # The console picture inside the canvas is the dumped frame; that also gives each colour's RGB.
    rgb, bad = {}, []
    for y in range(240):
        at = origin if y < 192 else x0
        for k in range(256):
            colour = dump["frame"][y][k] & 0x3F
            if rgb.setdefault(colour, rows[y][at + k]) != rows[y][at + k]:
                bad.append((k, y))
    check(not bad, f"{name}: console picture differs from the dumped frame at {bad[:5]}")
    wrong = []
    scroll = camera % 512
    for y in range(240):
        for x in range(w):
            if y < 192:
                if origin <= x < origin + 256:
                    continue
                lx = camera + x - origin
                p, c = level.pixel(lx, y) if 0 <= lx < level.width else (0, 0)
            else:
                if x0 <= x < x0 + 256:
                    continue
                # the tile under the row's first or last visible pixel, repeated so that it
                # continues the picture
                edge = scroll if x < x0 else scroll + 255
                p, c = status_pixel(dump, ram[0x42], dump["chr_ram"], y, (edge & ~7) + ((scroll + x - x0) & 7))
            colour = palette[p * 4 + c] if c else palette[0]
            want = rgb.get(colour & 0x3F)
            if want is None or rows[y][x] != want:
                wrong.append((x, y, colour, rows[y][x], want))
    check(not wrong, f"{name}: {len(wrong)} margin pixels differ, first {wrong[:4]}")
    check(sum(1 for y in range(192) for x in range(origin) if rows[y][x] != rgb.get(palette[0] & 0x3F)) > 100,
          f"{name}: the left margin shows no terrain")


def check_objects(exe, image, folder):
    rc, out, err = run(exe, image, folder, "--frames", "300", "--gh-poke", SCENE_START % 2, "--widescreen", "16:9",
                       "--widescreen-report", "report.jsonl")
    check(rc == 0, f"objects: status {rc}: {err[-400:]}")
    last = [json.loads(t) for t in open(os.path.join(folder, "report.jsonl"))][-1]
    for key in ("captures", "spawns", "retains", "culls", "suppressed", "pieces"):
        check(last[key] > 0, f"objects: {key} is {last[key]} in {last}")
    check(last["failures"] == 0 and last["mod_failures"] == 0 and last["overflow"] == 0, f"objects: {last}")
    check(last["terrain_errors"] == 0 and last["terrain_samples"] > 0, f"objects: verification {last}")

    # Object 5 put at X = 300 before frame 120: the game's 16-pixel cull would free it, the wide
    # view (margin 85 at width 426) keeps it, moved along with the camera.
    pokes = ["--gh-poke", "3C5=80@+120", "--gh-poke", "3DB=2C@+120", "--gh-poke", "412=01@+120"]
    for args, kept in ((["--widescreen", "16:9"], True), ([], False)):
        rc, _, err = run(exe, image, folder, "--frames", "121", "--gh-poke", SCENE_START % 2, *pokes, *args,
                         "--mem-frame", "120", "--mem-out", "mem.txt")
        check(rc == 0, f"X=300 {args}: status {rc}: {err[-300:]}")
        ram = read_dump(os.path.join(folder, "mem.txt"))["ram"]
        x = ram[0x3DB] | ram[0x412] << 8
        check(bool(ram[0x3C5] & 0x80) == kept, f"X=300 {args}: object flags {ram[0x3C5]:02X}")
        if kept:
            check(x == 299, f"X=300 {args}: object X {x}, not 299")


def check_spawn_side(exe, image, folder):
    """The game sets the spawn side ($0521 bit 0) by the camera's direction before each column
    crossing; early spawns set it for their own isolated calls, which must not leak into the game's
    RAM. A RAM log of every frame shows the side following the camera on every crossing, both ways."""
    rc, _, err = run(exe, image, folder, "--frames", "900", "--gh-poke", SCENE_START % 2, "--widescreen", "16:9",
                     "--widescreen-report", "report.jsonl", "--gh-ram-log", "ram.bin")
    check(rc == 0, f"spawn side: status {rc}: {err[-300:]}")
    if rc:
        return
    last = [json.loads(t) for t in open(os.path.join(folder, "report.jsonl"))][-1]
    check(last["spawns"] > 0 and last["failures"] == 0, f"spawn side: no early spawns in {last}")
    data = open(os.path.join(folder, "ram.bin"), "rb").read()
    frames = [data[i:i + 2048] for i in range(0, len(data) - 2047, 2048)]
    check(len(frames) == 900, f"spawn side: {len(frames)} RAM records")

    def in_scene(r):
        return r[0x31] and r[0x449] and all(r[0x60 + 2 * k] | r[0x61 + 2 * k] for k in range(4))

    crossings, wrong = {0: 0, 1: 0}, []
    for n in range(1, len(frames)):
        was, now = frames[n - 1], frames[n]
        if not (in_scene(was) and in_scene(now)):
            continue
        before, after = was[0x50] * 256 + was[0x25], now[0x50] * 256 + now[0x25]
        if before >> 4 == after >> 4:
            continue
        side = 1 if after > before else 0
        crossings[side] += 1
        if now[0x521] & 1 != side:
            wrong.append((n, before, after, now[0x521]))
    check(crossings[0] > 0 and crossings[1] > 0, f"spawn side: crossings {crossings}")
    check(not wrong, f"spawn side: {len(wrong)} of {sum(crossings.values())} crossings with the wrong side, "
          f"first (frame, camera before, after, $0521) {wrong[:4]}")


def check_unavailable(exe, image, folder):
    """Level data that the descriptor places outside program ROM, or a character bank past the
    cache, is unavailable: the frame stays pillarboxed and nothing is verified."""
    for poke, what in (("3C=20@+100", "character bank 32"), ("65=70@+100", "attribute records at $70xx"),
                       ("61=00@+100", "column records at $00xx")):
        rc, _, err = run(exe, image, folder, "--frames", "120", "--gh-poke", SCENE_START % 1, "--gh-poke", poke,
                         "--widescreen", "16:9", "--widescreen-report", "report.jsonl", "--present-out", "shot.png")
        check(rc == 0, f"{what}: status {rc}: {err[-300:]}")
        if rc:
            continue
        last = [json.loads(t) for t in open(os.path.join(folder, "report.jsonl"))][-1]
        check(last["scene"] == 2 and last["terrain_samples"] == 0, f"{what}: {last}")
        w, _, rows = read_png(os.path.join(folder, "shot.png"))
        x0 = (w - 256) // 2
        lit = [(x, y) for y in range(240) for x in list(range(x0)) + list(range(x0 + 256, w)) if rows[y][x] != (0, 0, 0)]
        check(not lit, f"{what}: margins painted at {lit[:4]}")


def check_report_failure(exe, image, folder):
    rc, _, err = run(exe, image, folder, "--frames", "130", "--widescreen", "16:9", "--widescreen-report", "/dev/full")
    check(rc == 2, f"report on a full disk: status {rc}")
    check(err.count("cannot write /dev/full\n") == 1, f"report on a full disk: {err[-300:]!r}")


def main():
    exe_src, image = sys.argv[1], os.path.abspath(sys.argv[2])
    data = open(image, "rb").read()
    prg = data[16:16 + data[4] * 0x4000]
    folder = tempfile.mkdtemp(prefix="widescreen_scene_")
    try:
        exe = os.path.abspath(exe_src)
        check_picture(exe, image, prg, folder, "16:9", 120)
        check_picture(exe, image, prg, folder, "21:9", 780)   # the view stops at the level's right end
        # a level of two pages, narrower than the picture: centred, palette entry 0 beyond its ends
        check_picture(exe, image, prg, folder, "32:9", 120, "32E=01@+100")
        check_objects(exe, image, folder)
        check_spawn_side(exe, image, folder)
        check_unavailable(exe, image, folder)
        check_report_failure(exe, image, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("widescreen scene")


if __name__ == "__main__":
    sys.exit(main())
