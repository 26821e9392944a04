"""A named pipe given as the game's image, with a remembered-path file naming another pipe: the game's
launcher still draws within seconds and names the file as unreadable ("Copy details" reads back
"Gravenhall: ROM unreadable" with the pipe as its File), and quitting ends the run.
Usage: launcher_fifo_check.py GAME
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from probe_common import finish

COPY_DETAILS = "click:60,511"


def clipboard():
    p = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10)
    return p.stdout if p.returncode == 0 else ""


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display")
        return 77
    if not shutil.which("xclip"):
        print("FAIL: xclip is missing (bash tools/setup.sh install)")
        return 1
    game = os.path.abspath(sys.argv[1])
    failures = []
    folder = tempfile.mkdtemp(prefix="cyc-fifo-")
    try:
        fifo, other = os.path.join(folder, "fifo.nes"), os.path.join(folder, "other.nes")
        os.mkfifo(fifo)
        os.mkfifo(other)
        with open(os.path.join(folder, "rom.cfg"), "w") as f:
            f.write(other + "\n")
        env = dict(os.environ, LNG_SCRIPT="wait:15;%s;wait:600;quit" % COPY_DETAILS,
                   LNG_FORCE_USABLE_BOUNDS="1280x1024", SDL_AUDIODRIVER="dummy",
                   NESZELTRA_DIAGNOSTICS_DIR=os.path.join(folder, "diag"))
        env.pop("NESZELTRA_NO_LAUNCHER", None)
        start = time.time()
        proc = subprocess.Popen([game, "--config", os.path.join(folder, "game.ini"), fifo], cwd=folder, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        copied = ""
        while proc.poll() is None and time.time() - start < 30 and not copied.startswith("Gravenhall: "):
            copied = clipboard()
            time.sleep(0.02)
        drawn_after = time.time() - start
        print("details copied after %.2f s" % drawn_after)
        if proc.poll() is None and not copied:
            proc.kill()
        try:
            _, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
        lines = copied.splitlines()
        if lines[:1] != ["Gravenhall: ROM unreadable"]:
            failures.append("no drawn launcher naming the pipe unreadable within 30 s: %r %s" % (copied, err[-400:]))
        elif drawn_after > 15:  # about a second on an idle machine; the old launcher never drew
            failures.append("the launcher took %.1f s to draw" % drawn_after)
        if "File: " + fifo not in lines:
            failures.append("details do not name the pipe: %r" % copied)
        if proc.returncode != 0:
            failures.append("exit %r: %s" % (proc.returncode, err[-400:]))
        for path in (fifo, other):
            if not os.path.exists(path) or not stat.S_ISFIFO(os.stat(path).st_mode):
                failures.append("%s is no longer a pipe" % path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return finish(failures)


sys.exit(main())
