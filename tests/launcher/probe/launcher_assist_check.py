"""The Assist Tools page in a real window at 1100x880: the header button opens it, the switch sets the
model's assist value, the speed slider stores a speed, and a captured assist key lands in the
configuration file's [KeyMap]; the page after those steps is pinned by the SHA-256 of its pixels.
Usage: launcher_assist_check.py PROBE [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import os
import shutil
import sys

from probe_common import begin, finish, pin, run_launcher

# Reviewed once; regenerate with --regenerate FOLDER (or tools/launcher_pictures.sh) after a deliberate change.
PINNED = {
    "assist_tools.png": "5e3bb288cf9327038a5c0b7534b324aaecf299a1afdef83722b3776206739e19",
}

FOLDER = "/tmp/cyc-launcher-assist"
F6 = 63  # SDL scancode


def main():
    started = begin(1, FOLDER)
    if not started:
        return 77
    (probe,), regenerate = started
    failures = []
    try:
        shot = os.path.join(FOLDER, "assist_tools.png")
        script = ";".join([
            "wait:15",
            "click:1036,31",  # the header's "Assist Tools"
            "wait:4",
            "click:19,116",  # "Enable Assist Tools / Cheats"
            "wait:3",
            "click:190,232",  # the speed slider, near its middle
            "wait:3",
            "click:255,340",  # Rewind's key
            "wait:3",
            "key:F6",
            "wait:4",
            "click:700,600",  # the mouse off the controls, so no item is hovered in the picture
            "wait:4",
            "shot:" + shot,
            "quit",
        ])
        res, err = run_launcher([probe, FOLDER, "assist"], script, FOLDER)
        if res["result"] != 1:
            failures.append("run: %r %s" % (res, err))
        if not res["views"] & (1 << 5):
            failures.append("the Assist Tools page was never shown: views %d" % res["views"])
        if res["assist_enabled"] != 1:
            failures.append("the switch left the assist value at %d" % res["assist_enabled"])
        if res["speed"] != 5:
            failures.append("the slider stored %d, not 5" % res["speed"])
        if res["assist_key0"] != F6:
            failures.append("Rewind's key is %d, not F6" % res["assist_key0"])
        config = open(os.path.join(FOLDER, "settings.ini")).read()
        if "[KeyMap]\nRewind = F6\n" not in config:
            failures.append("settings.ini holds %r" % config)
        pin(shot, PINNED, regenerate, failures)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
