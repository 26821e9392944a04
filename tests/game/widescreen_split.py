#!/usr/bin/env python3
"""The widescreen renderer's status bar under a scroll split at line 192, headless.

usage: widescreen_split.py HOST IMAGE

HOST runs the game's plugins on the interpreter; IMAGE is the split fixture (tests/game/ws_split):
its playfield scrolls X = 99, Y = 0, and a sprite-0 hit on line 192 sets the status bar's own
scroll for line 193 on. The console's status rows are first checked against a decoder of the
nametables written here, at the fixture's status scroll (so the split landed where it should);
then the margins' status rows against the same decoder: row y shows nametable Y = status Y +
(y - 193), row 192 included, each margin repeating the tile under the row's edge pixel.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window", "run"))
from widescreen_scene import expected_origin, read_dump, read_png  # noqa: E402
from window_client import check, verdict  # noqa: E402

PLAYFIELD_X = 99

# Status scrolls (X, nametable Y bit, Y), poked into the fixture: line 193 shows nametable point
# (X, Y). The first is the fixture's own.
CASES = (
    (0x13D, 0, 37, "nametable 1, fine X 5, fine Y 5"),
    (0x048, 0, 0, "nametable 0 from a tile row: row 192 takes nametable row 239"),
    (0x0F3, 1, 220, "the lower nametable, wrapping to row 0 at line 213"),
)


def nametable_pixel(ciram, chr_rom, x, y):
    """(palette, colour) at nametable point (x mod 512, y), vertical mirroring, patterns at $0000."""
    x &= 511
    nt = 0x400 if x & 256 else 0
    tile = ciram[nt + (y // 8) * 32 + ((x // 8) & 31)]
    attr = ciram[nt + 0x3C0 + (y // 32) * 8 + ((x // 32) & 7)]
    palette = (attr >> ((((y // 16) & 1) * 2 + ((x // 16) & 1)) * 2)) & 3
    base = tile * 16 + (y & 7)
    bit = 7 - (x & 7)
    return palette, ((chr_rom[base] >> bit) & 1) | ((chr_rom[base + 8] >> bit) & 1) << 1


def check_split(exe, image, chr_rom, folder, aspect, case):
    status_x, status_nty, status_y, what = case
    name = f"{aspect}, {what}"
    frames = 120
    pokes = [f"7F0={status_x & 255:02X}@+10", f"7F1={status_x >> 8 | status_nty << 1:02X}@+10",
             f"7F2={status_y:02X}@+10"]
    r = subprocess.run([exe, image, "--frames", str(frames), *[a for p in pokes for a in ("--gh-poke", p)],
                        "--widescreen", aspect, "--present-out", "shot.png", "--mem-frame",
                        str(frames - 1), "--mem-out", "mem.txt"],
                       cwd=folder, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, f"{name}: status {r.returncode}: {r.stderr[-400:]}")
    if r.returncode:
        return
    dump = read_dump(os.path.join(folder, "mem.txt"))
    ram, ciram, palette, frame = dump["ram"], dump["ciram"], dump["palette"], dump["frame"]
    w, h, rows = read_png(os.path.join(folder, "shot.png"))
    check(h == 240 and w > 256, f"{name}: picture {w}x{h}")
    camera, level_width = ram[0x50] * 256 + ram[0x25], (ram[0x32E] + 1) * 256
    origin, x0 = expected_origin(w, camera, level_width), (w - 256) // 2

    def colour_of(p, c):
        return (palette[p * 4 + c] if c else palette[0]) & 0x3F

    # The console picture: the playfield at its scroll, the status rows from line 193 at theirs.
    wrong = []
    for y in range(240):
        if y == 192:
            continue  # the split lands during this line
        sx, sy = (PLAYFIELD_X, y) if y < 192 else (status_x, (status_y + y - 193) % 240)
        for k in range(256):
            want = colour_of(*nametable_pixel(ciram, chr_rom, sx + k, sy))
            if frame[y][k] & 0x3F != want:
                wrong.append((k, y, frame[y][k], want))
    check(not wrong, f"{name}: the console picture is not the fixture's split: {len(wrong)} pixels, "
          f"first {wrong[:4]}")

    # The console picture inside the canvas is the dumped frame; that also gives each colour's RGB.
    rgb, bad = {}, []
    for y in range(240):
        at = origin if y < 192 else x0
        for k in range(256):
            if rgb.setdefault(frame[y][k] & 0x3F, rows[y][at + k]) != rows[y][at + k]:
                bad.append((k, y))
    check(not bad, f"{name}: console picture differs from the dumped frame at {bad[:5]}")

    wrong, lit = [], 0
    for y in range(240):
        for x in range(w):
            if y < 192:
                if origin <= x < origin + 256:
                    continue
                want = palette[0] & 0x3F  # the level's terrain is all blank tiles
            else:
                if x0 <= x < x0 + 256:
                    continue
                sy = (status_y + y - 193) % 240
                edge = status_x if x < x0 else status_x + 255
                p, c = nametable_pixel(ciram, chr_rom, (edge & ~7) + ((status_x + x - x0) & 7), sy)
                want = colour_of(p, c)
                lit += c != 0
            if rgb.get(want) is None or rows[y][x] != rgb[want]:
                wrong.append((x, y, want, rows[y][x], rgb.get(want)))
    check(not wrong, f"{name}: {len(wrong)} margin pixels differ, first (x, y, colour, got, want) {wrong[:4]}")
    check(lit > 100, f"{name}: the status rows' margins show only {lit} pattern pixels")


def main():
    exe, image = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    data = open(image, "rb").read()
    chr_rom = data[16 + data[4] * 0x4000:16 + data[4] * 0x4000 + 0x1000]
    folder = tempfile.mkdtemp(prefix="widescreen_split_")
    try:
        for aspect in ("16:9", "21:9", "32:9"):
            for case in CASES:
                check_split(exe, image, chr_rom, folder, aspect, case)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("widescreen split")


if __name__ == "__main__":
    sys.exit(main())
