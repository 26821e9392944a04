"""The launcher's own command-line options at the game window's start-up, through both programs: with
"Skip launcher on boot" saved, "--launcher" still opens the launcher window (its first frame is
captured); without it the game boots straight in; "--no-launcher" skips a launcher the settings would
show. Both programs' --help lists the options.
Usage: launcher_option_check.py GAME CYC_INTERP STANDIN
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HELP_LINE = "launcher: [--launcher] (shown even when set to skip) [--no-launcher | --skip-launcher]"


def run(folder, name, exe, skip, args):
    """One run with the launcher's skip setting saved as `skip`; (status, error text, log, shot taken)."""
    diag = os.path.join(folder, "diag-" + name)
    config = os.path.join(folder, name + ".ini")
    with open(config, "w") as f:
        f.write("[Launcher]\nSkipLauncher=%d\n" % skip)
    shot = os.path.join(folder, name + ".png")
    env = dict(os.environ, LNG_SCRIPT="wait:5;shot:%s;quit" % shot, LNG_FORCE_USABLE_BOUNDS="1280x1024",
               SDL_AUDIODRIVER="dummy", NESZELTRA_DIAGNOSTICS_DIR=diag)
    env.pop("NESZELTRA_NO_LAUNCHER", None)
    p = subprocess.run([exe, "--config", config, "--exit-after", "20"] + args, cwd=folder, env=env,
                       capture_output=True, text=True, timeout=120)
    log = "".join(open(path, errors="replace").read() for path in sorted(glob.glob(os.path.join(diag, "*"))))
    return p.returncode, p.stderr, log, os.path.exists(shot) and os.path.getsize(shot) > 1000


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display")
        return 77
    game, interp, standin = [os.path.abspath(a) for a in sys.argv[1:4]]
    failures = []
    for exe in (game, interp):
        p = subprocess.run([exe, "--help"], capture_output=True, text=True, timeout=30)
        if p.returncode != 0 or HELP_LINE not in p.stdout:
            failures.append("%s --help: status %d, %r" % (os.path.basename(exe), p.returncode, p.stdout[-300:]))
    folder = tempfile.mkdtemp(prefix="cyc-launcher-option-")
    try:
        image = os.path.join(folder, "standin.nes")
        shutil.copyfile(standin, image)
        cases = [
            ("game-forced", game, 1, ["--launcher", image], True),
            ("interp-forced", interp, 1, ["--launcher", image], True),
            ("interp-forced-no-image", interp, 1, ["--launcher"], True),
            ("game-skipped", game, 1, [image], False),
            ("game-no-launcher", game, 0, ["--no-launcher", image], False),
            ("interp-skip-launcher", interp, 0, [image, "--skip-launcher"], False),
        ]
        for name, exe, skip, args, shown in cases:
            status, err, log, shot = run(folder, name, exe, skip, args)
            if "unknown argument" in err:
                failures.append("%s: %s" % (name, err.strip()))
            opened = "launcher handoff result=" in log
            if opened != shown or shot != shown:
                failures.append("%s: launcher %s (log %s, picture %s): %s" %
                                (name, "expected" if shown else "not expected", opened, shot, log[-400:]))
            if not shown and ("game window ready" not in log or status != 0):
                failures.append("%s: the game did not boot straight in: status %d %s" % (name, status, err[-300:]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


sys.exit(main())
