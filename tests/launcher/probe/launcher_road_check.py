"""The launcher's main road in a real window: the built-in browser starts at the hinted image, the
verified image plays and the game window then runs it; another image is refused; a game without
digests plays any image. Screenshots of the empty and verified dashboard and of the browser at
1100x880 are pinned by the SHA-256 of their pixels.
Usage: launcher_road_check.py PROBE STANDIN GAME [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import hashlib
import os
import shutil
import subprocess
import sys

from probe_common import begin, finish, pin, run_launcher, standin_pair

# The pictures were reviewed once; regenerate them with --regenerate FOLDER after a deliberate change.
PINNED = {
    "empty.png": "6134382d9d7a66cdbba09201b0567ffcc02b7958bb22037fdf74a57b8d03c903",
    "browser.png": "fdbe5741a82ba980e4d95cbad20b5d3ee71d6abd2e789b4bb19638912dd77e35",
    "verified.png": "16c02efd9df74df94414dc440a8aab439bdfc3031ed9eecdcfbf82106a7080b9",
}

# Where the pictures are taken: fixed, so the browser's folder line reads the same everywhere.
FOLDER = "/tmp/cyc-launcher-road"
BUILTIN_BROWSE = "click:207,624"
USE_SELECTED = "click:287,680"
PLAY = "click:987,832"


def run_probe(probe, hint, script, digest=None):
    args = [probe, FOLDER] + ([digest] if digest else [])
    return run_launcher(args, script, FOLDER, ZELTRA_DISC_HINT=hint)


def main():
    started = begin(3, FOLDER)
    if not started:
        return 77
    (probe, standin, game), regenerate = started
    failures = []
    try:
        image, other, data, _ = standin_pair(FOLDER, standin)
        digest = hashlib.sha256(data[16:]).hexdigest()

        # The verified road, with its pictures.
        shots = [os.path.join(FOLDER, n) for n in ("empty.png", "browser.png", "verified.png")]
        # Each picture waits 15 frames (a quarter of a second at least): the modal's dimming has faded in
        # or out by then.
        script = ";".join(["wait:15", "shot:" + shots[0], BUILTIN_BROWSE, "wait:15", "shot:" + shots[1],
                           USE_SELECTED, "wait:15", "shot:" + shots[2], PLAY, "wait:5", "quit"])
        res, err = run_probe(probe, image, script, digest)
        if res["result"] != 0 or res["out"] != image:
            failures.append("verified road: %r %s" % (res, err))
        for path in shots:
            pin(path, PINNED, regenerate, failures)
        # The game window plays what the launcher handed back.
        config = os.path.join(FOLDER, "config.ini")
        env = dict(os.environ, NESZELTRA_NO_LAUNCHER="1", SDL_AUDIODRIVER="dummy")
        p = subprocess.run([game, "--config", config, "--exit-after", "30", res["out"] or image], env=env,
                           capture_output=True, text=True, timeout=120, cwd=FOLDER)
        if p.returncode != 0:
            failures.append("game window exit %d: %s" % (p.returncode, p.stderr[-400:]))

        # Another image: refused, so Play does nothing and the script's quit closes without play.
        script = ";".join(["wait:3", BUILTIN_BROWSE, "wait:3", USE_SELECTED, "wait:3", PLAY, "wait:3", "quit"])
        res, err = run_probe(probe, other, script, digest)
        if res["result"] != 1 or res["out"] != "":
            failures.append("other image: %r" % res)
        # A game without digests plays any image.
        res, err = run_probe(probe, other, script)
        if res["result"] != 0 or res["out"] != other:
            failures.append("no digests: %r" % res)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
