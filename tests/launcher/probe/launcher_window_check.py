"""Runs launcher_probe under the X server the test runs in and checks the window, the screenshot and the
launcher-window.ini it leaves. Usage: launcher_window_check.py PROBE"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from probe_common import finish


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    return w, h, raw


def unfiltered_row(raw, w, y):
    """The RGB bytes of row y with the PNG row filters undone."""
    stride = 3 * w
    prev = bytearray(stride)
    for row in range(y + 1):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
    return prev


def run(folder, script, *args, **env):
    e = dict(os.environ, LNG_SCRIPT=script, **env)
    p = subprocess.run([sys.argv[1], folder, *args], env=e, capture_output=True, text=True, timeout=60, cwd=folder)
    if p.returncode != 0:
        raise AssertionError("probe failed: " + p.stderr)
    return json.loads(p.stdout.strip().splitlines()[-1]), p.stderr


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display; run the window label under xvfb-run -a")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # A wished size of 1100x880 on a 1280x720 screen is created at 820x656, then the second fit sizes
        # it to the room: 1248x688 less nothing for borders (no window manager), so 1100x688.
        res, err = run(folder, "wait:3;shot:first.png;quit")
        w, h, raw = read_png(os.path.join(folder, "first.png"))
        if (w, h) != (1100, 688):
            failures.append("first shot %dx%d, want 1100x688" % (w, h))
        # Row filter byte then RGB: the NES background 0.051 0.055 0.063, where the frame's background
        # gradient ends (near the bottom-left corner, off the scan lines; the top carries the accent band).
        r, g, b = unfiltered_row(raw, w, h - 2)[0:3]
        if abs(r - 13) > 1 or abs(g - 14) > 1 or abs(b - 16) > 1:
            failures.append("clear colour %d %d %d" % (r, g, b))
        if res["result"] != 1 or res["netplay_launch0"] != 0:
            failures.append("quit result %r" % res)
        # size: then a shot: the window takes the size, the file keeps it, no play gives 1.
        res, err = run(folder, "size:900x700;wait:3;shot:s.png;quit")
        w, h, raw = read_png(os.path.join(folder, "s.png"))
        if (w, h) != (900, 700):
            failures.append("sized shot %dx%d" % (w, h))
        ini = open(os.path.join(folder, "launcher-window.ini")).read()
        if ini != "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n":
            failures.append("launcher-window.ini %r" % ini)
        if res["result"] != 1:
            failures.append("sized result %r" % res)
    with tempfile.TemporaryDirectory() as folder:
        # The host's disc verifier asks to quit: result 4, and the settings block comes back as it went in.
        open(os.path.join(folder, "disc.cue"), "w").write('FILE "disc.bin" BINARY\n')
        res, err = run(folder, "wait:3;quit", "verify-quit")
        if res["result"] != 4 or not res["settings_same"] or res["netplay_launch0"] != 0x1234:
            failures.append("verifier quit %r" % res)
    with tempfile.TemporaryDirectory() as folder:
        e = dict(os.environ, SDL_VIDEODRIVER="dummy", LNG_SCRIPT="quit")
        p = subprocess.run([sys.argv[1], folder], env=e, capture_output=True, text=True, timeout=60)
        res = json.loads(p.stdout.strip().splitlines()[-1])
        if res["result"] != 2 or "[launcher] SDL_CreateWindow failed: " not in p.stderr:
            failures.append("dummy driver: %r %r" % (res, p.stderr))
    return finish(failures)


sys.exit(main())
