#!/usr/bin/env python3
"""In-between pictures and the emulation thread in the game window, with a test game table.

usage: window_between.py BETWEEN_PROBE PAD_MIRROR_IMAGE

BETWEEN_PROBE is the whole program with a game table that offers 240 in-between pictures a second
and works 3 ms at every frame's end, so that a period's last picture spills into the next frame,
which then runs on the emulation thread. Its command "probe" tells what the table saw. Vertical
sync is off (in-between pictures are placed by the counter, not by the display).
"""
import json
import os
import re
import shutil
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_client import Window, check, verdict  # noqa: E402

ENTRY = re.compile(r" \[(\d+) (?:at ([+-]\d+\.\d+) shown ([+-]\d+\.\d+)|later)\]")


def keys(w, *names):
    for name in names:
        check(w.ask("key", name=name, frames=2).get("ok") is True, f"key {name}")
        w.ask("ping")
        w.ask("ping")


def pacing_lines(path):
    """Per presented frame: (frame, [(index, at or None for a late one, shown)])."""
    lines = []
    for line in open(path).read().split("\n"):
        m = re.match(r"(\d+) frame: work [\d.]+ present [\d.]+ vsync [01] \(late [\d.]+ emu\+ib [\d.]+ extras "
                     r"[\d.]+ draw\+hold [\d.]+\) \|", line)
        if not m:
            check(line == "", f"pacing log line: {line!r}")
            continue
        rest = line[m.end():]
        entries = [(int(e[0]), float(e[1]) if e[1] else None, float(e[2]) if e[2] else None)
                   for e in ENTRY.findall(rest)]
        check(ENTRY.sub("", rest) == "", f"pacing log entries: {rest!r}")
        lines.append((int(m.group(1)), entries))
    return lines


def ini(text):
    """{(section, key): value} of an INI text."""
    values, section = {}, ""
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            values[(section, key.strip())] = value.strip()
    return values


def binding_profile(exe, image, folder):
    """The game's binding profile over the defaults; a config.ini of the user's own wins over it."""
    config = os.path.join(folder, "config.ini")
    v = ini(open(config).read())
    check(v.get(("Input", "GameProfile")) == "between-probe", f"GameProfile: {v.get(('Input', 'GameProfile'))}")
    check(v.get(("Keyboard.Player1", "l")) == "Q" and v.get(("Keyboard.Player1", "r")) == "W",
          f"the profile's game-button keys: {v.get(('Keyboard.Player1', 'l'))} {v.get(('Keyboard.Player1', 'r'))}")
    check(v.get(("Gamepad.Shortcuts", "menu")) == "guide", f"the profile's menu button: {v.get(('Gamepad.Shortcuts', 'menu'))}")
    text = open(config).read().replace("\nl = Q\n", "\nl = E\n", 1)
    with open(config, "w") as f:
        f.write(text)
    w = Window(exe, image)
    rc, _, err = w.close()
    check(rc == 0, f"second run: {err}")
    v = ini(open(config).read())
    check(v.get(("Keyboard.Player1", "l")) == "E", f"the user's own key gave way to the profile: {v.get(('Keyboard.Player1', 'l'))}")


def bad_input(w):
    """The window's control server under bad input: malformed JSON, a NUL byte, a 6 MiB line, a
    flood of requests in one send, 300 connect/close cycles; it answers each as before and keeps
    serving."""
    raw = lambda: w.reader.readline()
    # The field readers take what they find: an unclosed object still names its command; one
    # without a readable command is an unknown one.
    w.sock.sendall(b'{"cmd":"ping","id":7\n{"cmd":\n')
    r = json.loads(raw())
    check(r.get("id") == 7 and r.get("ok") is True, f"an unclosed object: {r}")
    r = json.loads(raw())
    check(r.get("ok") is False and r.get("err") == "unknown command (try help)", f"malformed JSON: {r}")
    w.sock.sendall(b"pi\x00ng\n")
    check(json.loads(raw()) == {"id": 0, "ok": False, "err": "NUL byte in command line"}, "NUL byte")
    # 6 MiB in one line, read 4 KiB a pass: fast-forward so the passes come back to back.
    check(w.ask("action", name="fast_forward", frames=36000).get("ok") is True, "fast-forward hold")
    w.sock.sendall(b'{"cmd":"ping","pad":"' + b"x" * (6 << 20) + b'"}\n')
    check(json.loads(raw()) == {"id": 0, "ok": False, "err": "command line too long"}, "6 MiB line")
    check(w.ask("ping").get("ok") is True, "served after the 6 MiB line")
    w.sock.sendall(b"".join(b'{"cmd":"ping","id":%d}\n' % (1000 + i) for i in range(2000)))
    got = [json.loads(raw()).get("id") for _ in range(2000)]
    check(got == list(range(1000, 3000)), "a flood of 2000 requests: replies missing or out of order")
    check(w.ask("action", name="fast_forward", frames=1).get("ok") is True, "fast-forward released")
    w.reader.close()
    w.sock.close()
    served = 0
    for i in range(300):
        c = socket.create_connection(("127.0.0.1", w.port), timeout=30)
        if i % 3 == 0:
            c.sendall(b'{"cmd":"ping","id":1}\n')
            served += c.makefile("r").readline().startswith('{"id":1,"ok":true')
        c.close()
    check(served == 100, f"{served} of 100 pings answered over 300 connections")
    w.sock = socket.create_connection(("127.0.0.1", w.port), timeout=30)
    w.reader = w.sock.makefile("r")
    check(w.ask("ping").get("ok") is True, "served after 300 connect/close cycles")


def main():
    exe_src, image = sys.argv[1], os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="window_between_")
    try:
        exe = os.path.join(folder, "between_probe")
        shutil.copy2(exe_src, exe)
        log, csv = os.path.join(folder, "pacing.txt"), os.path.join(folder, "pacing.csv")
        script = os.path.join(folder, "pad.txt")
        with open(script, "w") as f:
            f.write("30 leftx+\n40 -\n")
        with open(os.path.join(folder, "config.ini"), "w") as f:
            f.write("[Display]\nVSync = 0\n")
        w = Window(exe, image, "--virtual-pad", script,
                   env={"CYC_PACING_LOG": log, "NESZELTRA_PACING_LOG": csv, "BETWEEN_PROBE_WORK_MS": "6"})
        deadline = time.time() + 60
        while w.ask("ping").get("frame", 0) < 150 and time.time() < deadline:
            time.sleep(0.1)
        p = w.ask("probe")
        check(p.get("between", 0) > 100, f"few in-between pictures: {p}")
        check(p.get("thread") is True, f"no emulation thread while pictures spill into frames: {p}")
        check(p.get("axis_events", 0) > 0 and p.get("axis_player") == 0,
              f"the virtual controller's axis events did not reach the session as player 1's: {p}")
        fractions = p.get("fractions", [])
        check(fractions and all(0 < x < 1 for x in fractions), f"in-between fractions: {fractions}")

        bad_input(w)

        # A save-state slot written while the thread exists; quitting then loses nothing.
        keys(w, "F7", "S", "Escape")
        slot = os.path.join(folder, "saves", "pad_mirror.slot01.cycstate")
        check(os.path.isfile(slot), "the slot was not written")
        t = time.time()
        rc, out, err = w.close()
        check(rc == 0, f"status {rc}: {err}")
        check(time.time() - t < 10, "quitting took longer than 10 s")
        config = os.path.join(folder, "config.ini")
        text = open(config).read()
        check("WindowScale" in text and "VSync = 0" in text, f"config.ini was not written at the end: {text[:200]}")

        binding_profile(exe, image, folder)

        lines = pacing_lines(log)
        check(len(lines) > 100, f"{len(lines)} presented frames in the pacing log")
        spilled = 0
        for frame, entries in lines:
            shown = [e for e in entries if e[1] is not None]
            # The pictures of a period come in order, each after the one before.
            check([e[0] for e in shown] == list(range(1, len(shown) + 1)), f"frame {frame}: order {entries}")
            check(all(a[1] < b[1] and a[2] <= b[2] for a, b in zip(shown, shown[1:])), f"frame {frame}: {entries}")
            check(all(e[2] >= e[1] for e in shown), f"frame {frame}: a picture shown before it was due: {entries}")
            late = [e[0] for e in entries if e[1] is None]
            check(len(late) <= 1, f"frame {frame}: {entries}")
            if late:
                # The late picture is shown next, while the following frame runs on the thread.
                after = entries[entries.index((late[0], None, None)) + 1:]
                if after:
                    spilled += 1
                    check(after[0][0] == late[0], f"frame {frame}: the late picture was not shown next: {entries}")
        check(spilled > 10, f"only {spilled} periods spilled into the next frame")

        rows = open(csv).read().splitlines()
        head = rows[0].split(",")
        check(head[0] == "frequency" and head[2] == "seconds" and int(head[1]) > 0, f"pacing csv head: {rows[0]}")
        body = [tuple(int(v) for v in r.split(",")) for r in rows[1:] if r]
        check(len(body) > 100 and all(b[1] > a[1] for a, b in zip(body, body[1:])), "pacing csv counters")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("window between")


if __name__ == "__main__":
    sys.exit(main())
