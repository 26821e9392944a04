"""The four build confirmations of a PSX game built on this machine, each raised over the dashboard in a
real window at 1100x880 and pinned by the SHA-256 of its pixels: "Switch BIOS?" after a retail BIOS is
picked, "BIOS not ready to Play", "Optimize FMV Playback?" and "Apply FMV Timing Opt?".
Usage: launcher_prep_dialogs_check.py PROBE [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import os
import shutil
import sys

from probe_common import begin, finish, pin, run_launcher

# Reviewed once; regenerate with --regenerate FOLDER (or tools/launcher_pictures.sh) after a deliberate change.
PINNED = {
    "prep_switch_bios.png": "2d3f4fc621585493540b67914b97b9cd68d0278fd2fbeac751a36ed2e9ed7971",
    "prep_bios_play.png": "7dd9816115671c52351cf98b03d388206d13cd9f4b6918b85e0c55c05556242a",
    "prep_pgo.png": "49f311c32f07f3a9fdf897d351abc7ac9ab0fa6495bc1d66454812d32fe97200",
    "prep_fmv_timing.png": "e6b0e8982b52b53ab732ab3f18780359940da0345a2dd26921a9f8456359fb7c",
}

FOLDER = "/tmp/cyc-launcher-prep-dialogs"
KINDS = [("switch", "prep_switch_bios.png"), ("play", "prep_bios_play.png"), ("pgo", "prep_pgo.png"),
         ("fmv", "prep_fmv_timing.png")]


def main():
    started = begin(1, FOLDER)
    if not started:
        return 77
    (probe,), regenerate = started
    failures = []
    try:
        for kind, name in KINDS:
            folder = os.path.join(FOLDER, kind)
            os.makedirs(folder)
            with open(os.path.join(folder, "disc.cue"), "w") as f:
                f.write('FILE "disc.bin" BINARY\n')
            shot = os.path.join(folder, name)
            res, err = run_launcher([probe, folder, "prep-dialog", kind], ";".join(["wait:20", "shot:" + shot, "quit"]),
                                    folder)
            if res["result"] != 1:
                failures.append("%s run: %r %s" % (kind, res, err))
            pin(shot, PINNED, regenerate, failures)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
