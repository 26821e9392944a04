"""The keyboard road with real X input: the game program starts its launcher, and xdotool presses keys in the
focused window (down and up 200 ms apart, an arrow a third of a second), as a user at the keyboard would.
- Enter, or Space, on the focused Play opens the game window, whose picture is what the X server shows;
  Escape there opens the in-game menu and Enter (or Space) on System > "Resume game" closes it.
- The arrow keys reach the page's buttons from the footer and the header, one button per press; a pressed
  page button's dialog and the Settings page close again with Escape, as Back does.
Usage: launcher_keyboard_check.py GAME STANDIN   (CYC_KEEP=1 keeps the pictures' folder)
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "window", "run"))
from window_client import FAILURES, check, free_port  # noqa: E402

LAUNCHER_TITLE = "Gravenhall - Launcher"
GAME_TITLE = "Gravenhall"


def xdo(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=20)


def window_named(title, timeout=30):
    """The id of the visible window with exactly this title, once it shows."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = xdo("search", "--onlyvisible", "--name", "^%s$" % title)
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    return None


def press(key, settle=0.6, hold=0.2):
    xdo("keydown", key)
    time.sleep(hold)
    xdo("keyup", key)
    time.sleep(settle)


def pixels(path):
    """(width, height, rows of RGB bytes) of any picture ImageMagick reads."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                         timeout=30).stdout
    magic, width, height, depth, body = ppm.split(maxsplit=4)
    assert magic == b"P6" and depth == b"255"
    width, height = int(width), int(height)
    return width, height, [body[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def grab(wid, path):
    """The X server's own pixels of one window."""
    subprocess.run(["import", "-window", wid, path], check=True, timeout=30)
    return pixels(path)


def changed_share(a, b):
    """The share of pixels that differ between two pictures of one size."""
    (w, h, ra), (_, _, rb) = a, b
    diff = sum(1 for y in range(0, h, 4) for x in range(0, w * 3, 12) if ra[y][x:x + 3] != rb[y][x:x + 3])
    return diff / float(((h + 3) // 4) * ((w + 3) // 4))


class Game:
    def __init__(self, folder, name, game, image):
        self.port = free_port()
        env = dict(os.environ, LNG_FORCE_USABLE_BOUNDS="1280x1024", SDL_AUDIODRIVER="dummy",
                   NESZELTRA_DIAGNOSTICS_DIR=os.path.join(folder, "diag-" + name))
        for k in ("NESZELTRA_NO_LAUNCHER", "LNG_SCRIPT"):
            env.pop(k, None)
        cmd = [game, image, "--config", os.path.join(folder, name + ".ini"), "--tcp", str(self.port)]
        # Its messages go to a file: a pipe nobody reads would stall the program once it fills.
        self.log = os.path.join(folder, name + ".log")
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen(cmd, cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)

    def tail(self):
        return open(self.log, errors="replace").read()[-600:]

    def ask(self, cmd, timeout=30, **fields):
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=10) as sock:
                    sock.sendall((json.dumps(dict(fields, cmd=cmd, id=1)) + "\n").encode())
                    return json.loads(sock.makefile("r").readline())
            except OSError:
                time.sleep(0.05)
        return None

    def stop(self):
        if self.proc.poll() is None:
            self.ask("quit", timeout=5)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def play_road(folder, game, image, key):
    """Play, the in-game menu and Resume, every press with `key` ("Return" or "space")."""
    run = Game(folder, key, game, image)
    try:
        launcher = window_named(LAUNCHER_TITLE)
        check(launcher is not None, "%s: the launcher window never showed: %s" % (key, run.tail()))
        if not launcher:
            return
        xdo("windowfocus", "--sync", launcher)
        time.sleep(0.5)
        press(key)
        win = window_named(GAME_TITLE)
        check(win is not None, "%s on Play: no game window" % key)
        if not win:
            return
        first = run.ask("state")
        check(first is not None and first.get("ok") is True, "%s: the game window never answered: %r" % (key, first))
        if not first:
            return
        xdo("windowfocus", "--sync", win)
        time.sleep(0.3)
        # What the X server shows is the window's own picture of a running game.
        run.ask("pause")
        time.sleep(0.3)
        ui = os.path.join(folder, key + "-ui.png")
        r = run.ask("screenshot", layer="ui", path=ui)
        check(r is not None and r.get("ok") is True, "%s: ui screenshot %r" % (key, r))
        shown = grab(win, os.path.join(folder, key + "-x.png"))
        if r and r.get("ok"):
            check(shown == pixels(ui), "%s: the X server's window pixels differ from the window's picture" % key)
        pic = os.path.join(folder, key + "-picture.png")
        r = run.ask("screenshot", layer="picture", path=pic)
        if r and r.get("ok"):
            _, _, rows = pixels(pic)
            check(len(set(bytes(row) for row in rows)) > 8, "%s: the game's picture is blank" % key)
        run.ask("resume")
        # Escape opens the menu; the System section's first row is "Resume game".
        press("Escape")
        state = run.ask("state")
        check(state is not None and state.get("menu_open") is True, "%s: Escape did not open the menu: %r" % (key, state))
        for k in ("Down", "Down", "Down", key):
            press(k, 0.4)
        state = run.ask("state")
        check(state is not None and state.get("menu_open") is True, "%s: the System page closed the menu" % key)
        press(key)
        state = run.ask("state")
        check(state is not None and state.get("menu_open") is False, "%s on Resume game: menu still open %r" % (key, state))
    finally:
        run.stop()


def launcher_road(folder, game, image):
    """The arrow keys and Escape in the launcher itself."""
    run = Game(folder, "arrows", game, image)
    try:
        launcher = window_named(LAUNCHER_TITLE)
        check(launcher is not None, "arrows: the launcher window never showed: %s" % run.tail())
        if not launcher:
            return
        xdo("windowfocus", "--sync", launcher)
        time.sleep(1.0)
        start = grab(launcher, os.path.join(folder, "start.png"))

        def after(keys, name):
            """The share of the launcher's pixels that differ from the start once `keys` are pressed."""
            for k in keys:
                # An arrow held a third of a second, as a slow press is, still moves by one button.
                arrow = k not in ("Return", "Escape")
                press(k, 0.3 if arrow else 1.0, 0.33 if arrow else 0.2)
            return changed_share(start, grab(launcher, os.path.join(folder, name + ".png")))

        # Up from Play lands on the game panel's last button, the built-in browser, not on the header.
        check(after(["Up", "Return"], "browser") > 0.2, "arrows: Up and Enter from Play opened no dialog")
        check(after(["Escape"], "closed") < 0.05, "arrows: Escape left the dialog open")
        # Up four more times reaches the header; Enter there opens a page, Escape goes back like Back.
        for _ in range(4):
            press("Up", 0.3)
        # Right steps from the header's first button to its next one, and one Left comes back to the first.
        first = grab(launcher, os.path.join(folder, "header.png"))
        press("Right")
        check(changed_share(first, grab(launcher, os.path.join(folder, "header_right.png"))) > 0,
              "arrows: Right did not move along the header")
        press("Left")
        check(changed_share(first, grab(launcher, os.path.join(folder, "again.png"))) == 0,
              "arrows: one Left did not come back to the first header button")
        check(after(["Return"], "page") > 0.1, "arrows: Enter on a header button opened no page")
        check(after(["Escape"], "back") < 0.05, "arrows: Escape did not go back from the page")
        check(window_named(LAUNCHER_TITLE, 2) is not None, "arrows: Escape closed the launcher")
    finally:
        run.stop()


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display")
        return 77
    for tool in ("xdotool", "import"):
        if not shutil.which(tool):
            print("FAIL: %s is missing (bash tools/setup.sh install)" % tool)
            return 1
    game, standin = [os.path.abspath(a) for a in sys.argv[1:3]]
    folder = tempfile.mkdtemp(prefix="cyc-keyboard-")
    try:
        image = os.path.join(folder, "standin.nes")
        shutil.copyfile(standin, image)
        for key in ("Return", "space"):
            play_road(folder, game, image, key)
        launcher_road(folder, game, image)
    finally:
        if not os.environ.get("CYC_KEEP"): shutil.rmtree(folder, ignore_errors=True)
    for f in FAILURES:
        print("FAIL:", f)
    print("launcher keyboard: %s" % ("all checks passed" if not FAILURES else "%d check(s) failed" % len(FAILURES)))
    return 1 if FAILURES else 0


sys.exit(main())
