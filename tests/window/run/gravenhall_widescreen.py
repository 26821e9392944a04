#!/usr/bin/env python3
"""The widescreen plugin's control commands in gravenhall's window, on the stand-in's level scene.

usage: gravenhall_widescreen.py GRAVENHALL IMAGE

Writing $07F0 starts the scene (2: with objects); object i has its flags at $03C0 + i and its X
at $03D6 + i (low) and $040D + i (high), in the game's layout.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_client import Window, check, png_pixels, verdict  # noqa: E402

SCENE = "7F0=02@+30"  # the level scene with objects, asked for before frame 30
CYCLE_FIELDS = ("native_cycles", "interpreted_rom_cycles", "interpreted_ram_cycles", "interpreted_prg_ram_cycles",
                "interpreted_other_cycles")


def headless(exe, image, folder, frames, *args):
    """The machine's cycle count after FRAMES frames of a headless run with the same options."""
    r = subprocess.run([exe, image, "--frames", str(frames), "--widescreen", "16:9", "--gh-poke", SCENE, *args],
                       cwd=folder, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, f"headless run of {frames} frames: {r.stderr}")
    m = re.search(r"^mode=\S+ frames=\d+ cycles=(\d+) native_cycles=(\d+)", r.stdout, re.M)
    check(m is not None, f"headless summary line: {r.stdout[:300]}")
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def wide_picture(exe, image, folder):
    """The composed 426-wide picture in the window: its size, both screenshot layers against the
    headless presentation picture of the same frame, the compositor's count, the cycle fields
    against the headless machine, and the light gun from the composed picture's origin."""
    reference = os.path.join(folder, "reference.png")
    cycles_1, _ = headless(exe, image, folder, 1)
    cycles_230, native_230 = headless(exe, image, folder, 230, "--present-out", reference)
    w = Window(exe, image, "--paused", "--scale", "1", "--widescreen", "16:9", "--gh-poke", SCENE, "--zapper-port", "2")
    w.ask("step", frames=1)
    s = w.ask("state")
    check(all(isinstance(s.get(k), int) for k in CYCLE_FIELDS), f"state lacks the cycle fields: {s}")
    first = sum(s.get(k, 0) for k in CYCLE_FIELDS)
    w.ask("step", frames=229)
    s = w.ask("state")
    total = sum(s.get(k, 0) for k in CYCLE_FIELDS)
    check(s.get("frame") == 230 and s.get("picture") == [426, 240], f"state in wide mode: {s}")
    # The fields count every cycle the frames ran; the machine's count adds only its power-on.
    check(total - first == cycles_230 - cycles_1, f"cycles of frames 2-230: {total - first} != {cycles_230 - cycles_1}")
    check(0 <= cycles_230 - total == cycles_1 - first < 30, f"cycle fields {total} against the machine's {cycles_230}")
    check(s.get("native_cycles") == native_230, f"native cycles {s.get('native_cycles')} != {native_230}")

    composed = w.ask("mod_stats").get("composed", 0)
    check(composed > 0, f"mod_stats counts no composed frame: {composed}")
    w.ask("step", frames=3)
    check(w.ask("mod_stats").get("composed") == composed + 3, "three more frames were not counted as composed")
    rc, _, err = w.close()
    check(rc == 0, f"wide window status {rc}: {err}")

    # Both layers, 426 wide; the picture layer is the headless presentation picture, byte for byte.
    w2 = Window(exe, image, "--paused", "--scale", "1", "--widescreen", "16:9", "--gh-poke", SCENE,
                "--zapper-port", "2")
    w2.ask("step", frames=230)
    picture, ui = os.path.join(folder, "picture.png"), os.path.join(folder, "ui.png")
    r = w2.ask("screenshot", layer="picture", path=picture)
    check(r.get("size") == [426, 240], f"picture layer: {r}")
    check(open(picture, "rb").read() == open(reference, "rb").read(),
          "the window's picture differs from the headless presentation picture of frame 230")
    origin = w2.ask("ws_packets").get("origin")
    r = w2.ask("zapper")
    check(r.get("picture_width") == 426 and r.get("native_origin") == origin, f"zapper in wide mode: {r} ({origin})")
    # A point in the left margin is off the console picture; one 15 pixels into it aims at x 15.
    r = w2.ask("zapper", window_x=origin - 20, window_y=100)
    check(r.get("aim") == [-1, -1], f"a margin point reached the console picture: {r}")
    r = w2.ask("screenshot", layer="ui", path=ui)
    check(open(ui, "rb").read() == open(picture, "rb").read(), "a gun aimed off the console picture drew a crosshair")
    r = w2.ask("zapper", window_x=origin + 15, window_y=100)
    check(r.get("aim") == [15, 100], f"a point 15 pixels into the console picture: {r}")
    r = w2.ask("screenshot", layer="ui", path=ui)
    check(r.get("size") == [426, 240], f"ui layer: {r}")
    uw, uh, urows = png_pixels(ui)
    pw, ph, prows = png_pixels(picture)
    differ = [(x, y) for y in range(min(uh, ph)) for x in range(min(uw, pw))
              if urows[y][3 * x:3 * x + 3] != prows[y][3 * x:3 * x + 3]]
    # Only the crosshair lies over the picture, centred on the gun's aim in the composed picture.
    cx = origin + 15
    check(differ and all(abs(x - cx) <= 5 and abs(y - 100) <= 5 for x, y in differ),
          f"the ui layer differs from the picture away from the crosshair at ({cx}, 100): {differ[:8]}")
    r = w2.ask("screenshot", layer="ui", path=os.path.join(folder, "missing", "ui.png"))
    check(r.get("err") == "cannot write the file", f"ui screenshot into a missing folder: {r}")
    rc, _, err = w2.close()
    check(rc == 0, f"wide window status {rc}: {err}")


def main():
    exe_src, image = sys.argv[1], os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="gravenhall_widescreen_")
    try:
        exe = os.path.join(folder, "gravenhall")
        shutil.copy2(exe_src, exe)
        w = Window(exe, image, "--paused", "--widescreen", "16:9")
        state = lambda **f: w.ask("ws_state", **f)
        s = state()
        check(s.get("ok") is True and s.get("enabled") is True and s.get("width") == 426, f"ws_state: {s}")
        check(s.get("scene") == 0 and s.get("camera") == -1, f"ws_state before the scene: {s}")
        w.ask("step", frames=30)
        check(w.ask("ws_poke", addr=0x7F0, value=2).get("ok") is True, "ws_poke of the scene request")
        check(w.ask("ws_step", frames=200).get("ok") is True, "ws_step 200")

        s = state(verify=True)
        check(s.get("scene") == 2 and s.get("last_page") == 3 and s.get("area") == 0, f"ws_state in the scene: {s}")
        check(s.get("terrain_samples", 0) > 0 and s.get("terrain_errors") == 0, f"verification: {s}")
        check(s.get("suppressed", 0) > 0 and s.get("spawns", 0) > 0 and s.get("failures") == 0, f"spawning: {s}")

        # Object 5 at X = 300: freed by the game's 16-pixel cull on a 256-pixel screen, kept here.
        retains = s.get("retains", 0)
        for addr, value in ((0x3C5, 0x80), (0x3DB, 0x2C), (0x412, 0x01)):
            check(w.ask("ws_poke", addr=addr, value=value).get("ok") is True, f"ws_poke ${addr:04X}")
        check(w.ask("ws_step").get("ok") is True, "ws_step 1")
        ram = bytes.fromhex(w.ask("read_ram", addr=0x3C5, len=1).get("hex", ""))
        check(ram and ram[0] & 0x80, f"object 5 at X = 300 was removed: {ram.hex()}")
        x = int(w.ask("read_ram", addr=0x3DB, len=1).get("hex", "00"), 16) | \
            int(w.ask("read_ram", addr=0x412, len=1).get("hex", "00"), 16) << 8
        check(x == 299, f"object 5 is at X = {x}, not 299")
        check(state().get("retains", 0) > retains, "the kept object was not counted in retains")

        # Its two sprites, captured at X = 299 (drawn at 128 in the isolated call), are shown
        # after the next frame's sprite copy: Y 40 + 5 x 12, tile 1, palette 1, the second flipped.
        check(w.ask("ws_step").get("ok") is True, "ws_step 1")
        r = w.ask("ws_packets")
        pieces = r.get("pieces", [])
        check(r.get("ok") is True and pieces, f"ws_packets lists no pieces: {r}")
        check(all(isinstance(p, list) and len(p) == 4 for p in pieces), f"ws_packets: {pieces}")
        check(any(p[0] > 255 or p[0] < 0 for p in pieces), f"no piece lies in a margin: {pieces}")
        check([299, 100, 1, 1] in pieces and [307, 100, 1, 0x41] in pieces, f"object 5's pieces: {pieces}")
        rc, _, err = w.close()
        check(rc == 0, f"gravenhall window status {rc}: {err}")
        wide_picture(exe, image, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("gravenhall widescreen")


if __name__ == "__main__":
    sys.exit(main())
