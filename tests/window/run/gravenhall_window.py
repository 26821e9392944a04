#!/usr/bin/env python3
"""The game's control commands in gravenhall's window: the widescreen plugin's test fixtures.

usage: gravenhall_window.py GRAVENHALL IMAGE OTHER_IMAGE

The stand-in counts its frames at $002A once its title has been drawn (from frame 15). The mod
catalog beside the program holds a package made for IMAGE: the window commits it (the chat
feature comes on), and OTHER_IMAGE is still refused by the identity check.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import subprocess  # noqa: E402

from window_client import Window, chat_package, check, verdict  # noqa: E402

FRAME = 0x2A


def main():
    exe_src, image, other = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    folder = tempfile.mkdtemp(prefix="gravenhall_window_")
    try:
        exe = os.path.join(folder, "gravenhall")
        shutil.copy2(exe_src, exe)
        chat_package(folder, image)
        w = Window(exe, image, "--paused")
        r = w.ask("chat_state")
        check(r.get("enabled") is True, f"the stand-in's mod package was not committed: {r}")
        # The chat feature off and on again through the session's catalog, as the menu's mod page does.
        chat = {"package": "neszeltra.twitch-chat", "feature": "twitch-chat"}
        check(w.ask("mod_feature", enabled=False, **chat).get("ok") is True, "mod_feature off")
        check(w.ask("chat_state").get("enabled") is False, "the chat feature stayed on after mod_feature off")
        check(w.ask("mod_feature", enabled=True, **chat).get("ok") is True, "mod_feature on")
        check(w.ask("chat_state").get("enabled") is True, "the chat feature stayed off after mod_feature on")
        r = w.ask("mod_feature", package="neszeltra.twitch-chat", feature="no-such-feature", enabled=True)
        check(r.get("ok") is False and r.get("err"), f"mod_feature of a feature the package lacks: {r}")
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

        env = dict(os.environ, NESZELTRA_NO_LAUNCHER="1", SDL_AUDIODRIVER="dummy")
        r = subprocess.run([exe, other, "--hidden", "--exit-after", "3"], env=env, cwd=folder, capture_output=True,
                           text=True, timeout=60)
        check(r.returncode == 2, f"another image: status {r.returncode}")
        check("differs from the compiled program" in r.stderr or "does not match the ROM" in r.stderr,
              f"another image was not refused by the identity check: {r.stderr}")
        check("mod catalog target" not in r.stderr, f"another image reached the mod commit: {r.stderr}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("gravenhall window")


if __name__ == "__main__":
    sys.exit(main())
