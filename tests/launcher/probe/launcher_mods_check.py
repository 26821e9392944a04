"""The Mods page in a real window over the NES mod runtime: one installed package with two features,
its features view and its packages view at 1100x880, pinned by the SHA-256 of their pixels.
Usage: launcher_mods_check.py PROBE [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import os
import shutil
import sys

from probe_common import begin, finish, pin, run_launcher

# Reviewed once; regenerate with --regenerate FOLDER (or tools/launcher_pictures.sh) after a deliberate change.
PINNED = {
    "mods_features.png": "6eb31f23da922795c61209f1a56ebcf427fa3bf1b0576b7301250d1aeebec9a4",
    "mods_packages.png": "203b6d3234f8daa75887aeb6fa6dafe1302567b032636d59445f5f2c30cfcfd2",
}

FOLDER = "/tmp/cyc-launcher-mods"
MODS_BUTTON = "click:1036,31"
PACKAGES_RADIO = "click:115,90"

MANIFEST = """format_version = 1
id = "hud"
version = "1.2.0"
name = "Trail Markers"
author = "Ada Byte"
description = "Marks the paths already walked on the overworld map."
license = "MIT"

[[target]]
game_id = "gravenhall-usa"
rom_crc32 = "0123abcd"

[[feature]]
id = "markers"
name = "Path markers"
description = "Draws a faint trail where the party has been."
group = "Map"

[[feature]]
id = "compass"
name = "Compass"
description = "A small compass in the corner of the map."
group = "Map"
experimental = true

[[option]]
feature = "markers"
id = "length"
label = "Trail length"
type = "integer"
min = 1
max = 64
default = 16

[[option]]
feature = "markers"
id = "fade"
label = "Fade old steps"
type = "boolean"
default = "true"
"""


def run_probe(probe, script):
    return run_launcher([probe, FOLDER, "mods"], script, FOLDER)


def main():
    started = begin(1)
    if not started:
        return 77
    (probe,), regenerate = started
    shutil.rmtree(FOLDER, ignore_errors=True)
    package = os.path.join(FOLDER, "mods", "packages", "hud", "1.2.0")
    os.makedirs(package)
    failures = []
    try:
        with open(os.path.join(package, "manifest.toml"), "w") as f:
            f.write(MANIFEST)
        shots = [os.path.join(FOLDER, n) for n in ("mods_features.png", "mods_packages.png")]
        script = ";".join(["wait:15", MODS_BUTTON, "wait:15", "shot:" + shots[0], PACKAGES_RADIO, "wait:15",
                           "shot:" + shots[1], "quit"])
        res, err = run_probe(probe, script)
        if res["result"] != 1:
            failures.append("pictures run: %r %s" % (res, err))
        for path in shots:
            pin(path, PINNED, regenerate, failures)

    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
