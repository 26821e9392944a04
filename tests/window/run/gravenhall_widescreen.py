#!/usr/bin/env python3
"""The widescreen plugin's control commands in gravenhall's window, on the stand-in's level scene.

usage: gravenhall_widescreen.py GRAVENHALL IMAGE

Writing $07F0 starts the scene (2: with objects); object i has its flags at $03C0 + i and its X
at $03D6 + i (low) and $040D + i (high), in the game's layout.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_client import Window, check, verdict  # noqa: E402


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
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("gravenhall widescreen")


if __name__ == "__main__":
    sys.exit(main())
