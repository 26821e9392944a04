#!/usr/bin/env python3
"""The game's control commands in gravenhall's window: the widescreen plugin's test fixtures.

usage: gravenhall_window.py GRAVENHALL IMAGE

The stand-in counts its frames at $002A once its title has been drawn (from frame 15).
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_client import FAILURES, Window, check  # noqa: E402

FRAME = 0x2A


def main():
    exe_src, image = sys.argv[1], os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="gravenhall_window_")
    try:
        exe = os.path.join(folder, "gravenhall")
        shutil.copy2(exe_src, exe)
        w = Window(exe, image, "--paused")
        commands = w.ask("help").get("commands", [])
        names = [c.get("name") if isinstance(c, dict) else c for c in commands]
        for name in ("ws_poke", "ws_step", "ws_packets"):
            check(any(name in str(n) for n in names), f"{name} is not registered: {names}")
        counter = lambda: int(w.ask("read_ram", addr=FRAME, len=1).get("hex", "00"), 16)

        step_error = "ws_step: frames 1..600, pad 0..255"
        for fields in ({"frames": 0}, {"frames": 601}, {"pad": 256}, {"pad": -1}, {"frames": "x"}):
            r = w.ask("ws_step", **fields)
            check(r.get("err") == step_error, f"ws_step {fields}: {r}")
        w.ask("step", frames=20)
        before = counter()
        check(w.ask("ws_step", frames=5, pad=0x90).get("ok") is True, "ws_step 5")
        check((counter() - before) % 256 == 5, f"ws_step ran {(counter() - before) % 256} frames, not 5")
        before = counter()
        check(w.ask("ws_step").get("ok") is True, "ws_step with defaults")
        check((counter() - before) % 256 == 1, "ws_step with defaults ran other than one frame")
        check(w.ask("ping").get("frame") == 20, "ws_step moved the window's own frame counter")

        poke_error = "ws_poke: CPU RAM addr and byte value"
        for fields in ({"addr": 2048, "value": 1}, {"addr": -1, "value": 1}, {"addr": 16, "value": 256},
                       {"addr": 16}, {"value": 1}):
            r = w.ask("ws_poke", **fields)
            check(r.get("err") == poke_error, f"ws_poke {fields}: {r}")
        check(w.ask("ws_poke", addr=0x7FF, value=0xA5).get("ok") is True, "ws_poke $7FF")
        check(w.ask("read_ram", addr=0x7FF, len=1).get("hex") == "A5", "ws_poke did not write RAM")

        r = w.ask("ws_packets")
        check(r.get("ok") is True and r.get("origin") == 0 and r.get("pieces") == [], f"ws_packets: {r}")
        rc, _, err = w.close()
        check(rc == 0, f"gravenhall window status {rc}: {err}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        return 1
    print("gravenhall window: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
