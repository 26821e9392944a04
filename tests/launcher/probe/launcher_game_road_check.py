"""The launcher's main road through the game program itself: the game starts its launcher, the built-in
browser starts at the hinted image, the image the game was built from is verified and PLAY hands it to
the game window, which runs it. Another image is not recognized: its "Copy
details" text carries the checksums sha256sum, sha1sum and zlib compute, PLAY is refused and quit ends
the run without play. The generic host, which knows no digest, plays any image.
Usage: launcher_game_road_check.py GAME CYC_INTERP STANDIN
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import glob
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zlib

from probe_common import standin_pair

# The game window's own client: its check list and free ports.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "window", "run"))
from window_client import FAILURES, check, free_port  # noqa: E402

BUILTIN_BROWSE = "click:207,624"
USE_SELECTED = "click:287,680"
COPY_DETAILS = "click:60,511"
PLAY = "click:987,832"


class Run:
    """One program run with its launcher driven by a script; diagnostics in a folder of its own."""

    def __init__(self, folder, name, exe, hint, script, *args):
        self.diag = os.path.join(folder, "diag-" + name)
        self.port = free_port()
        env = dict(os.environ, LNG_SCRIPT=script, ZELTRA_DISC_HINT=hint, LNG_FORCE_USABLE_BOUNDS="1280x1024",
                   SDL_AUDIODRIVER="dummy", NESZELTRA_DIAGNOSTICS_DIR=self.diag)
        env.pop("NESZELTRA_NO_LAUNCHER", None)
        cmd = [exe, "--config", os.path.join(folder, name + ".ini"), "--tcp", str(self.port)] + list(args)
        self.proc = subprocess.Popen(cmd, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)

    def ask(self, cmd, timeout=60):
        """The control server's reply, once the game window listens; None when the run ends first."""
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=10) as sock:
                    sock.sendall((json.dumps({"cmd": cmd, "id": 1}) + "\n").encode())
                    return json.loads(sock.makefile("r").readline())
            except OSError:
                time.sleep(0.05)
        return None

    def finish(self):
        out, err = self.proc.communicate(timeout=120)
        log = ""
        for path in sorted(glob.glob(os.path.join(self.diag, "*"))):
            log += open(path, errors="replace").read()
        return self.proc.returncode, err, log


def clipboard():
    p = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10)
    return p.stdout if p.returncode == 0 else ""


def report_lines(text):
    lines = {}
    for line in text.splitlines():
        key, sep, value = line.partition(": ")
        if sep and key not in lines:
            lines[key] = value
    return lines


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display")
        return 77
    if not shutil.which("xclip"):
        print("FAIL: xclip is missing (bash tools/setup.sh install)")
        return 1
    game, interp, standin = [os.path.abspath(a) for a in sys.argv[1:4]]
    folder = tempfile.mkdtemp(prefix="cyc-game-road-")
    try:
        image, other, data, changed = standin_pair(folder, standin)
        built_from = hashlib.sha256(data[16:]).hexdigest()
        body = changed[16:]

        # The verified road: the hinted image is preselected, PLAY hands it to the game window. The quit
        # after PLAY only ends a launcher that refused to play.
        pick = ["wait:15", BUILTIN_BROWSE, "wait:15", USE_SELECTED, "wait:15"]
        run = Run(folder, "verified", game, image, ";".join(pick + [PLAY, "wait:5", "quit"]), "--exit-after", "120")
        first = run.ask("state")
        time.sleep(0.25)
        second = run.ask("state")
        rc, err, log = run.finish()
        check(first is not None and second is not None, "verified: the game window never answered: " + err[-400:])
        if first and second:
            check(first.get("ok") is True, "verified: state %r" % first)
            check(second.get("frame", 0) > first.get("frame", 0), "verified: no frames ran: %r %r" % (first, second))
        check(rc == 0, "verified: exit %d: %s" % (rc, err[-400:]))
        check("launcher handoff result=0" in log and "game window ready" in log, "verified: log\n" + log[-800:])

        # Another image: not recognized; its details are copied, PLAY does nothing and quit closes.
        # The copied text lives only as long as the launcher owns the selection: it waits long enough for
        # xclip to read it on a loaded machine (frames under Xvfb come faster than the display's rate).
        script = ";".join(pick + [COPY_DETAILS, "wait:600", PLAY, "wait:5", "quit"])
        run = Run(folder, "other", game, other, script, "--exit-after", "30")
        copied = ""
        while run.proc.poll() is None and not copied.startswith("Gravenhall: "):
            copied = clipboard()
            time.sleep(0.02)
        rc, err, log = run.finish()
        check(rc == 0, "other: exit %d: %s" % (rc, err[-400:]))
        check("launcher handoff result=1" in log and "game window ready" not in log, "other: log\n" + log[-800:])
        lines = report_lines(copied)
        check(copied.splitlines()[:1] == ["Gravenhall: ROM not recognized"], "other: details %r" % copied)
        check(lines.get("File") == other, "other: File %r" % lines.get("File"))
        check(lines.get("CRC32") == "%08X" % zlib.crc32(body), "other: CRC32 %r" % lines)
        check(built_from in lines.get("Required", ""), "other: Required %r" % lines)
        # The digests against the tools themselves, over the file after its 16-byte header.
        tail = subprocess.run(["tail", "-c", "+17", other], capture_output=True, check=True).stdout
        for tool, key in (("sha256sum", "SHA-256"), ("sha1sum", "SHA-1")):
            got = subprocess.run([tool], input=tail, capture_output=True, check=True).stdout.split()[0].decode()
            check(lines.get(key, "").lower() == got, "other: %s %s, %s %r" % (tool, got, key, lines.get(key)))

        # The generic host checks no digest: the same image plays there.
        run = Run(folder, "interp", interp, other, ";".join(pick + [PLAY, "wait:5", "quit"]), "--exit-after", "120")
        state = run.ask("state")
        rc, err, log = run.finish()
        check(state is not None and state.get("ok") is True, "interp: state %r: %s" % (state, err[-400:]))
        check(rc == 0, "interp: exit %d: %s" % (rc, err[-400:]))
        check("launcher handoff result=0" in log and "game window ready" in log, "interp: log\n" + log[-800:])
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if FAILURES else 0


sys.exit(main())
