"""A real SDL gamepad (a virtual one, plugged in by launcher_probe) on the Controller page: a pressed
button binds Gamepad.Player1 a, and unplugging the chosen pad keeps the source Gamepad with no pad
taken for captures.
Usage: launcher_pad_check.py PROBE   (inside an X server of 1280x1024)"""
import shutil
import sys

from probe_common import begin, finish, run_launcher

FOLDER = "/tmp/cyc-launcher-pad"
SOURCE_COMBO = "click:205,112"
VIRTUAL_PAD_ITEM = "click:160,186"  # the third entry: None, Keyboard, the pad


def run(probe, script, press, release, unplug):
    return run_launcher([probe, FOLDER, "virtual-pad", str(press), str(release), str(unplug)], script, FOLDER)


def main():
    started = begin(1, FOLDER)
    if not started:
        return 77
    (probe,), _ = started
    failures = []
    try:
        # Capture for A (action 4) starts a few frames in; the pad's button 0 goes down at frame 40.
        res, err = run(probe, "view:controller;wait:5;cappad:4;wait:60;quit", 40, 45, 0)
        if res["pads_seen"] != 1:
            failures.append("the virtual pad was not listed: %r %s" % (res, err[-400:]))
        if res["pad_a"] != 1:
            failures.append("pressed button: A's pad code %r, want 1 (SDL's a)" % res["pad_a"])
        # Chosen through the source combo, then unplugged at frame 50.
        script = ";".join(["view:controller", "wait:10", SOURCE_COMBO, "wait:5", VIRTUAL_PAD_ITEM, "wait:60", "quit"])
        res, err = run(probe, script, 0, 0, 50)
        if res["selected_before"] != 1:
            failures.append("chosen pad: capture pad %r before the unplug, want instance 0 + 1" % res["selected_before"])
        if res["source_after"] != 2 or res["selected_after"] != 0 or res["source"] != 2:
            failures.append("unplugged: %r" % res)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
