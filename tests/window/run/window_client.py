#!/usr/bin/env python3
"""Drives the game window under a display through its control server on 127.0.0.1.

usage: window_client.py CYC_INTERP IMAGE PAD_MIRROR_IMAGE

PAD_MIRROR_IMAGE keeps controller 1 at $0010, controller 2 at $0011 and a frame counter at $0012.

The program is copied into a temporary folder first: its settings, saves and debug.ini live
beside the executable.
"""
import hashlib
import json
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what)


def verdict(name):
    """The exit status of a check script: 1 when any check failed."""
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        return 1
    print(f"{name}: all checks passed")
    return 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def png_pixels(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG without interlacing."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    rows = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        assert row[0] == 0, "only filter 0 is written"
        rows.append(row[1:])
    return width, height, rows


def image_crc32(image):
    """What the mod catalog calls the ROM CRC: CRC-32 of the image after its 16-byte header."""
    data = open(image, "rb").read()
    return "%08x" % (zlib.crc32(data[16:] if data[:4] in (b"NES\x1a", b"FDS\x1a") else data) & 0xFFFFFFFF)


def mod_package(folder, image, package, feature, plugin, enabled=True):
    """A package in the "mods" folder beside the program: one feature, on by default unless told
    otherwise, running one plugin, made for image."""
    where = os.path.join(folder, "mods", "packages", package, "1")
    os.makedirs(where, exist_ok=True)
    with open(os.path.join(where, "manifest.toml"), "w") as f:
        f.write(f'format_version = 1\nid = "{package}"\nversion = "1"\nname = "{package}"\n\n'
                f'[[target]]\ngame_id = "gravenhall-usa"\nrom_crc32 = "{image_crc32(image)}"\n\n'
                f'[[feature]]\nid = "{feature}"\nname = "{feature}"\ndefault_enabled = {"true" if enabled else "false"}\n\n'
                f'[[plugin]]\nfeature = "{feature}"\nid = "{plugin}"\n')


def chat_package(folder, image):
    mod_package(folder, image, "neszeltra.twitch-chat", "twitch-chat", "neszeltra.twitch-chat")


class Window:
    def __init__(self, exe, image, *args, env=None, visible=False):
        self.port = free_port()
        e = dict(os.environ)
        e.update({"NESZELTRA_NO_LAUNCHER": "1", "SDL_AUDIODRIVER": "dummy"})
        e.update(env or {})
        shown = [] if visible else ["--hidden"]
        self.proc = subprocess.Popen([exe, image] + shown + ["--tcp", str(self.port)] + list(args),
                                     cwd=os.path.dirname(exe), env=e,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.time() + 30
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=30)
                break
            except OSError:
                if time.time() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("the window did not start: " + self.proc.stderr.read().decode())
                time.sleep(0.05)
        self.reader = self.sock.makefile("r")
        self.next_id = 1

    def send(self, cmd, **fields):
        request = {"cmd": cmd, "id": self.next_id}
        request.update(fields)
        self.next_id += 1
        self.sock.sendall((json.dumps(request) + "\n").encode())
        return request["id"]

    def reply(self):
        return json.loads(self.reader.readline())

    def ask(self, cmd, **fields):
        rid = self.send(cmd, **fields)
        r = self.reply()
        check(r.get("id") == rid, f"{cmd}: reply id {r.get('id')} for request {rid}")
        return r

    def close(self):
        r = self.ask("quit")
        check(r.get("ok") is True, f"quit: {r}")
        rc = self.proc.wait(timeout=30)
        out, err = self.proc.communicate()
        self.sock.close()
        return rc, out.decode(), err.decode()


def read_until(stream, text, seconds):
    """What the pipe gives within `seconds`, up to and with `text` (while the program still runs)."""
    got = b""
    end = time.time() + seconds
    while text.encode() not in got and time.time() < end:
        ready, _, _ = select.select([stream], [], [], max(0.0, end - time.time()))
        if not ready:
            break
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        got += chunk
    return got.decode(errors="replace")


def headless_picture(exe, image, frames, folder):
    shot = os.path.join(folder, f"headless_{frames}.png")
    subprocess.run([exe, image, "--frames", str(frames), "--screenshot", shot], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
    return shot


def sha(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def main():
    exe_src, image, mirror = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    folder = tempfile.mkdtemp(prefix="window_client_")
    try:
        exe = os.path.join(folder, "cyc_interp")
        shutil.copy2(exe_src, exe)

        # Over-long settings and image paths are refused whole, never cut to another name.
        # Cut to 1023 characters this path would name "config.ini" in a folder beside the executable.
        long_path = folder + "/" * (1023 - len(folder) - len("config.ini")) + "config.ini" + "x" * 4000
        r = subprocess.run([exe, image, "--config", long_path], env=dict(os.environ, NESZELTRA_NO_LAUNCHER="1"),
                           capture_output=True, text=True)
        check(r.returncode == 2 and "--config" in r.stderr, f"over-long --config: {r.returncode} {r.stderr}")
        check(not os.path.exists(os.path.join(folder, "config.ini")), "over-long --config wrote another file")

        r = subprocess.run([exe, "/" * 4100 + image], env=dict(os.environ, NESZELTRA_NO_LAUNCHER="1"),
                           capture_output=True, text=True)
        check(r.returncode == 2 and "image path is longer" in r.stderr, f"over-long image path: {r.returncode} {r.stderr}")
        # "--uncapped" alone is refused before SDL starts (no display needed for that answer).
        r = subprocess.run([exe, image, "--uncapped"], env=dict(os.environ, NESZELTRA_NO_LAUNCHER="1",
                                                                 DISPLAY=""), capture_output=True, text=True)
        check(r.returncode == 2, f"--uncapped alone: status {r.returncode}")
        check("--uncapped requires a positive --exit-after frame limit" in r.stderr, "--uncapped message")
        # Paused: steps run exactly the frames asked; the game picture equals the headless one.
        w = Window(exe, image, "--paused", "--scale", "2")
        check(w.ask("ping").get("frame") == 0, "ping at start")
        r = w.ask("step", frames=3)
        check(r == {"id": r.get("id"), "ok": True, "frame": 3, "paused": True}, f"step 3: {r}")
        shot = os.path.join(folder, "window_3.png")
        r = w.ask("screenshot", layer="picture", path=shot)
        check(r.get("ok") is True and r.get("size") == [256, 240], f"screenshot picture: {r}")
        check(sha(shot) == sha(headless_picture(exe, image, 3, folder)), "window picture at frame 3 != headless")

        # The presented picture at scale 2 is the game picture doubled.
        ui = os.path.join(folder, "ui.png")
        r = w.ask("screenshot", layer="ui", path=ui)
        check(r.get("ok") is True and r.get("size") == [512, 480], f"screenshot ui: {r}")
        if r.get("ok"):
            pw, ph, prow = png_pixels(shot)
            uw, uh, urow = png_pixels(ui)
            doubled = all(urow[y][x * 3:x * 3 + 3] == prow[y // 2][(x // 2) * 3:(x // 2) * 3 + 3]
                          for y in range(0, uh, 7) for x in range(0, uw, 5))
            check(doubled, "ui layer is not the picture doubled")

        # The width mode, the mod statistics and the bug report of the running recording. A width
        # asked for takes effect at the end of the loop pass, so the next pass reports it.
        def video_after(mode):
            r = w.ask("video", mode=mode)
            for _ in range(5):
                if r.get("ok") is not True:
                    break
                r2 = w.ask("video")
                if r2.get("width") != r.get("width"):
                    return r, r2
                r = r2
            return r, r
        r, now = video_after("16X9")
        check(r.get("ok") is True and r.get("mode") == "16:9" and r.get("compositor") is False, f"video 16X9: {r}")
        check(now.get("width") == 426 and now.get("native_x0") == 85, f"video 16X9 applied: {now}")
        r, now = video_after("4_3")
        check(r.get("mode") == "stock" and now.get("width") == 256 and now.get("native_x0") == 0, f"video 4_3: {now}")
        r = w.ask("video", mode="wide")
        check(r.get("ok") is False and r.get("err") == "video: mode is stock, 16:9, 21:9, 32:9 or fit", f"video wide: {r}")
        r = w.ask("mod_stats")
        check(r.get("ok") is True and r.get("hook_sites") == 0 and r.get("calls") == 0 and "pillarboxed" in r,
              f"mod_stats: {r}")
        r = w.ask("replay_report", text="a note")
        check(r.get("ok") is True, f"replay_report: {r}")
        # The archive is written in the background once its job is queued.
        deadline = time.time() + 20
        while r.get("ok") and not zipfile.is_zipfile(r["path"]) and time.time() < deadline:
            time.sleep(0.05)
        check(r.get("ok") is True and zipfile.is_zipfile(r.get("path", "")), f"replay_report archive: {r}")
        if r.get("ok") and zipfile.is_zipfile(r["path"]):
            with zipfile.ZipFile(r["path"]) as z:
                check("a note" in z.read("report.txt").decode(), "replay_report: the note in report.txt")
            os.remove(r["path"])

        # A second ui request before the first is served replaces it; both are answered once.
        # (Sent in one write so that one poll of the server reads both.)
        a, b = w.next_id, w.next_id + 1
        w.next_id += 2
        w.sock.sendall("".join(json.dumps({"cmd": "screenshot", "id": i, "layer": "ui", "path": os.path.join(folder, n)})
                               + "\n" for i, n in ((a, "first.png"), (b, "second.png"))).encode())
        replies = {x["id"]: x for x in (w.reply(), w.reply())}
        check(replies.get(a, {}).get("ok") is False, f"replaced ui request: {replies.get(a)}")
        check(replies.get(b, {}).get("ok") is True, f"replacing ui request: {replies.get(b)}")
        check(not os.path.exists(os.path.join(folder, "first.png")), "the replaced request was written")

        # Step requests: one at a time, cancelled by pause and resume. The first is as long as a step may
        # be, so it is still running when the pause arrives, however slowly the machine runs.
        w.send("step", frames=100000)
        r = w.ask("step", frames=1)
        check(r.get("err") == "step: pause first; frames1..100000; one request at a time", f"second step: {r}")
        w.send("pause")
        first, second = w.reply(), w.reply()
        check(first.get("err") == "step cancelled by runtime control", f"cancelled step: {first}")
        check(second.get("ok") is True and second.get("paused") is True, f"pause: {second}")
        for frames in (0, 100001):
            r = w.ask("step", frames=frames)
            check(r.get("ok") is False, f"step {frames}: {r}")

        # read_ram bounds.
        cases = [({"addr": 65535, "len": 1}, True), ({"addr": 65535, "len": 2}, False),
                 ({"addr": 0, "len": 4096}, True), ({"addr": 0, "len": 4097}, False), ({"addr": -1}, False),
                 ({"addr": 0, "len": 0}, False)]
        for fields, ok in cases:
            r = w.ask("read_ram", **fields)
            check(r.get("ok") is ok, f"read_ram {fields}: {r}")
            if ok:
                check(len(r.get("hex", "")) == 2 * fields["len"], f"read_ram {fields}: length")
        r = w.ask("read_ram", addr=0, len=16)
        check(r.get("hex") == r.get("hex", "").upper(), "read_ram is upper-case hex")

        # Bad fields are refused with the command's message.
        for cmd, fields, message in [
            ("key", {"name": "NoSuchKey"}, 'key: name must be an SDL key name ("D", "Return", "Escape", "F1")'),
            ("pad", {}, 'pad: buttons is SDL controller button names joined by + ("leftshoulder", "a+start")'),
            ("pad", {"buttons": "a+nothing"}, "pad: unknown button names"),
            ("action", {}, "action: name"),
            ("action", {"name": "a", "player": 3}, "action: a shortcut, NES button (a ... right), or game button (l, r)"),
            ("screenshot", {"layer": "ui"}, "screenshot: path"),
            ("screenshot", {"layer": "other", "path": "x.png"},
             "screenshot: layer is picture (the game alone) or ui (what the window presents)"),
            ("window_size", {"w": 63, "h": 100}, "window_size: w, h"),
            ("save_state", {}, "save_state: path"),
            ("load_state", {}, "load_state: path"),
            ("zapper", {"x": 10}, "no Zapper attached"),
            ("disk", {}, "disk: not a disk program"),
            ("menu", {"nav": "sideways"}, "menu: nav is toggle, back, up, down, left, right or accept"),
            ("hle", {"axis": "fast-load", "value": "on"}, "hle: unknown axis"),
            ("hle", {"axis": "fast-load"}, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)"),
            # The catalog beside the program is empty: a feature it does not hold is not applied.
            ("mod_feature", {"package": "p", "feature": "f", "enabled": True}, "mod_feature: not applied"),
            ("mod_feature", {"package": "p", "enabled": True}, "mod_feature: package, feature, enabled (true|false)"),
            ("mod_feature", {"package": "p", "feature": "f"}, "mod_feature: package, feature, enabled (true|false)"),
            ("write_ram", {"addr": 0x2000, "val": 1}, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"),
            ("write_ram", {"addr": 0xE000, "val": 1}, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"),
            ("write_ram", {"addr": 0x5FFF, "val": 1}, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"),
            ("write_ram", {"addr": 0x10, "val": 256}, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"),
            ("write_ram", {"addr": 0x10}, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255"),
        ]:
            r = w.ask(cmd, **fields)
            check(r.get("err") == message, f"{cmd} {fields}: {r}")
        # The window has a runtime menu: "menu" opens and closes it.
        check(w.ask("menu", open=True).get("open") is True, "menu open")
        check(w.ask("menu", open=False).get("open") is False, "menu closed")

        # The edges of the writable ranges pass the address check; CPU RAM then reads back the byte (above
        # $7FFF the poke reaches only a board's RAM, and this cartridge has ROM there).
        for addr in (0x1FFF, 0x6000, 0xDFFF):
            r = w.ask("write_ram", addr=addr, val=7)
            check(r.get("err") != "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255", f"write_ram {addr:#x}: {r}")
            if r.get("ok") and addr < 0x2000:
                check(w.ask("read_ram", addr=addr).get("hex") == "07", f"write_ram {addr:#x} then read_ram")

        # The cheat command reaches the hold list as a script does: with 256 holds a split is refused,
        # the list stays at 256 and its holds stay as they were.
        r = w.ask("cheat", text="HOLD 0300-030F 1")
        check(r.get("holds") == 1, f"cheat HOLD 0300-030F 1: {r}")
        for a in range(0x400, 0x4FF):
            r = w.ask("cheat", text=f"HOLD {a:04X} 2")
        check(r.get("holds") == 256, f"cheat: 256 holds: {r}")
        for text in ("UNHOLD 0305", "HOLD 0305 9"):
            r = w.ask("cheat", text=text)
            check(r.get("ok") is True and r.get("holds") == 256, f"cheat {text} on a full list: {r}")
        w.ask("step", frames=1)
        check(w.ask("read_ram", addr=0x300, len=16).get("hex") == "01" * 16, "the full list's first hold still holds")
        check(w.ask("cheat", text="UNHOLD ALL").get("holds") == 0, "cheat UNHOLD ALL")

        # Resume runs frames at the frame rate; pause stops them.
        w.ask("resume")
        time.sleep(0.5)
        r = w.ask("pause")
        check(r.get("frame", 0) > 10, f"frames ran after resume: {r}")
        frame = r.get("frame")
        time.sleep(0.2)
        check(w.ask("ping").get("frame") == frame, "frames ran while paused")
        r = w.ask("audio")
        check(r.get("ok") is True and r.get("rate") == 48000, f"audio: {r}")

        rc, out, err = w.close()
        check(rc == 0, f"quit status {rc}: {err}")
        check(os.path.exists(os.path.join(folder, "config.ini")), "config.ini written at the end")

        # Commands reach the controller port through the bindings: a virtual pad chord and a held key.
        w = Window(exe, mirror, "--paused")
        pads = lambda: w.ask("read_ram", addr=0x10, len=1).get("hex")
        w.ask("step", frames=3)
        check(pads() == "00", "nothing pressed at start")
        check(w.ask("pad", buttons="a+start", frames=600).get("ok") is True, "pad a+start")
        w.ask("step", frames=2)
        check(pads() == "90", f"pad a+start in the $4016 mirror: {pads()}")
        # (Holds count loop iterations, which run while paused too: long holds keep this independent of timing.)
        w.ask("pad", buttons="a+start", frames=1)
        w.ask("key", name="X", frames=1)
        # A second "key" for a held key only extends the hold; sent in one write so one poll takes both.
        w.sock.sendall(b'{"cmd":"key","id":900,"name":"X","frames":600}\n')
        check(w.reply().get("ok") is True, "key X extended")
        w.ask("step", frames=30)
        check(pads() == "40", f"held key X alone after the pad hold ran out: {pads()}")
        rc, _, err = w.close()
        check(rc == 0, f"pad mirror window status {rc}: {err}")

        # Alt+Enter never reaches the game as Start, also when Alt is let go before Enter.
        # (It toggles fullscreen, so this run keeps its settings in a file of its own.)
        w = Window(exe, mirror, "--paused", "--config", os.path.join(folder, "alt_enter.ini"))
        w.sock.sendall(b'{"cmd":"key","id":901,"name":"Left Alt","frames":2}\n'
                       b'{"cmd":"key","id":902,"name":"Return","frames":600}\n')
        check(w.reply().get("ok") is True and w.reply().get("ok") is True, "Alt and Return held")
        w.ask("step", frames=5)
        check(pads() == "00", f"Return after Alt+Enter reached the game: {pads()}")
        rc, _, err = w.close()
        check(rc == 0, f"Alt+Enter window status {rc}: {err}")

        # The virtual controller script: A+Start from frame 120, released at 130; comments and "-" lines.
        script = os.path.join(folder, "pad.txt")
        with open(script, "w") as f:
            f.write("# press and release\n120 a start\n130\n150 - b\n")
        w = Window(exe, mirror, "--paused", "--virtual-pad", script)
        w.ask("step", frames=120)
        check(pads() == "00", f"script before frame 120: {pads()}")
        w.ask("step", frames=1)
        check(pads() == "90", f"script at frame 120: {pads()}")
        w.ask("step", frames=9)
        check(pads() == "90", f"script held up to frame 130: {pads()}")
        w.ask("step", frames=1)
        check(pads() == "00", f"script released at frame 130: {pads()}")
        w.ask("step", frames=30)
        check(pads() == "00", f"script line after '-': {pads()}")
        rc, out, err = w.close()
        check(rc == 0 and "virtual controller attached (3 steps)" in out, f"script window: {rc} {err}")

        # A script with an unknown token attaches nothing at all.
        with open(script, "w") as f:
            f.write("10 a\n20 jump\n")
        w = Window(exe, mirror, "--paused", "--virtual-pad", script)
        w.ask("step", frames=15)
        check(pads() == "00", f"script with an unknown token pressed something: {pads()}")
        rc, out, err = w.close()
        check("unknown controller input jump" in err and "virtual controller attached" not in out,
              f"script with an unknown token: {err}")

        # A light gun steered by commands, then handed back to the mouse.
        w = Window(exe, image, "--paused", "--zapper-port", "2", "--scale", "1")
        r = w.ask("zapper", x=40, y=100, trigger=True)
        check(r.get("ok") is True and r.get("port") == 2 and r.get("aim") == [40, 100] and r.get("trigger") is True
              and r.get("mouse") is False and r.get("picture_width") == 256 and r.get("native_origin") == 0,
              f"zapper steered: {r}")
        r = w.ask("zapper", window_x=300, window_y=10)
        check(r.get("aim") == [-1, -1], f"zapper outside the picture: {r}")
        r = w.ask("zapper", mouse=True)
        check(r.get("mouse") is True, f"zapper back to the mouse: {r}")
        rc, _, err = w.close()
        check(rc == 0, f"zapper window status {rc}: {err}")

        # Closing the menu with a button held: the game sees nothing until every button was let go.
        w = Window(exe, mirror, "--paused")
        w.ask("step", frames=3)
        check(w.ask("menu", open=True).get("open") is True, "menu open over the mirror")
        time.sleep(0.2)
        w.ask("pad", buttons="a", frames=36000)
        time.sleep(0.2)
        check(w.ask("menu", open=False).get("open") is False, "menu closed over the mirror")
        time.sleep(0.2)
        w.ask("step", frames=5)
        check(pads() == "00", f"A held across the menu's close reached the game: {pads()}")
        w.ask("pad", buttons="a", frames=1)  # let go; a frame with nothing pressed ends the suppression
        time.sleep(0.2)
        w.ask("step", frames=2)
        w.ask("pad", buttons="a", frames=36000)
        time.sleep(0.2)
        w.ask("step", frames=3)
        check(pads() == "80", f"A pressed again after the release: {pads()}")
        rc, _, err = w.close()
        check(rc == 0, f"menu suppression window status {rc}: {err}")

        # Fast-forward: vertical sync off and no sound while it is held, both back once it is let go.
        # The screenshot shortcut's line reaches a pipe while the window still runs.
        pacing = os.path.join(folder, "pacing.log")
        w = Window(exe, image, env={"CYC_PACING_LOG": pacing})
        pushed = lambda: w.ask("audio").get("pushed", 0)
        time.sleep(0.5)
        p0 = pushed()
        time.sleep(0.3)
        check(pushed() > p0, "sound pushed while running at the frame rate")
        w.ask("action", name="fast_forward", frames=36000)
        time.sleep(0.3)
        f0, q0 = w.ask("ping").get("frame", 0), pushed()
        time.sleep(0.5)
        f1, q1 = w.ask("ping").get("frame", 0), pushed()
        check(f1 - f0 > 40, f"fast-forward runs frames back to back: {f1 - f0} in 0.5 s")
        check(q1 == q0, f"sound pushed while fast-forwarding: {q0} -> {q1}")
        w.ask("action", name="fast_forward", frames=1)
        time.sleep(0.5)
        r0 = pushed()
        time.sleep(0.3)
        check(pushed() > r0, "sound pushed again after fast-forward")
        w.ask("action", name="screenshot", frames=2)  # a hold counts down before it is read
        seen = read_until(w.proc.stdout, "saved cyc_shot_0000.png\n", 10)
        check("saved cyc_shot_0000.png\n" in seen, f"screenshot line not on the pipe while running: {seen!r}")
        rc, _, err = w.close()
        check(rc == 0, f"fast-forward window status {rc}: {err}")
        check(os.path.exists(os.path.join(folder, "cyc_shot_0000.png")), "screenshot file written")
        marks = [line.split(" vsync ")[1][0] for line in open(pacing).read().split("\n") if " vsync " in line]
        check("vsync available" in err, f"vertical sync cannot be switched on this display: {err}")
        first_off = marks.index("0") if "0" in marks else -1
        check(first_off > 0, f"vertical sync on before fast-forward and off while it is held: {''.join(marks)[:80]}")
        check(first_off > 0 and "1" in marks[first_off:] and marks[-1] == "1",
              f"vertical sync back on after fast-forward: {''.join(marks)[-80:]}")

        # debug.ini beside the executable opens the default port only without --tcp; a negative port starts none.
        # (Checked by the port rule's unit test; here only that a negative --tcp keeps the window running.)
        r = subprocess.run([exe, image, "--hidden", "--tcp", "-1", "--exit-after", "5"],
                           env=dict(os.environ, NESZELTRA_NO_LAUNCHER="1", SDL_AUDIODRIVER="dummy"),
                           capture_output=True, text=True, timeout=60, cwd=folder)
        check(r.returncode == 0 and "[cyc tcp] listening" not in r.stdout, f"--tcp -1: {r.returncode}")

        # Without an audio device the game still runs, silent.
        r = subprocess.run([exe, image, "--hidden", "--exit-after", "5"],
                           env=dict(os.environ, NESZELTRA_NO_LAUNCHER="1", SDL_AUDIODRIVER="nosuchdriver"),
                           capture_output=True, text=True, timeout=60, cwd=folder)
        check(r.returncode == 0 and "continuing without sound" in r.stderr, f"no audio device: {r.returncode} {r.stderr}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("window client")


if __name__ == "__main__":
    sys.exit(main())
