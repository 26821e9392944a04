"""The netplay screens in a real window. This program's launcher has no netplay service: the mode page
shows the disabled online card (its pixels pinned by SHA-256) and every netplay command closes the
launcher with the refusal line. A test host hands over the test service: hosting, waiting for the guest
and starting the match play with the session words in the launch record; with the test card service
the memory-card manager shows its two cards, one save on the first, as a modal over the dimmed launcher
(pixels pinned).
Usage: netplay_window_check.py PROBE TESTHOST STANDIN [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96"); the test host's
part runs in a private network namespace (unshare -rn) so its ports are its own."""
import os
import shutil
import sys

from probe_common import begin, finish, pin, run_launcher

# Reviewed once; regenerate with --regenerate FOLDER after a deliberate change.
PINNED = {
    "mode.png": "3f3d6504450c523a5e36db2ac2f3b347487d4e53157762fabed9f2ff9e80131a",
    "cards.png": "5b52107eb93c35ac78f7552732423aa06a00f7d27b86d239038c7f1fa62b791b",
}

FOLDER = "/tmp/cyc-launcher-netplay"


def run(args, script):
    return run_launcher(args, script, FOLDER, timeout=90)


def main():
    started = begin(3, FOLDER)
    if not started:
        return 77
    (probe, host, standin), regenerate = started
    failures = []
    try:
        shot = os.path.join(FOLDER, "mode.png")
        res, err = run([probe, FOLDER], "view:netplay_mode;wait:15;shot:" + shot + ";quit")
        pin(shot, PINNED, regenerate, failures)
        if "netplay command refused" in err:
            failures.append("the mode page refused something: %s" % err)

        res, err = run([probe, FOLDER], "view:netplay_mode;wait:3;netplay:chat=hi;wait:3;quit")
        if "[dbg] netplay command refused: chat=hi\n" not in err or res["result"] != 1:
            failures.append("chat without a service: %r %s" % (res, err))

        image = os.path.join(FOLDER, "standin.nes")
        shutil.copyfile(standin, image)
        script = "view:netplay_mode;wait:3;netplay:host=0.0.0.0:7777;netplay:wait-players=2;netplay:play;" \
                 "netplay:wait-start"
        res, err = run(["unshare", "-rn", host, FOLDER, image], script)
        if res["result"] != 0 or res["out"] != image:
            failures.append("hosted match: %r %s" % (res, err))
        if res["session0"] != (1 | (1 << 32)) or res["session3"] != 0x5EED:
            failures.append("session words %r" % res)
        for line in ("[dbg] netplay-host seated=1 auto=1\n", "[dbg] netplay-launch delay=5 slot=1 enabled=1\n",
                     "[dbg] netplay-start rtt_ms=80 auto=1 delay=8 backend_delay=8 rollback=0\n"):
            if line not in err:
                failures.append("missing %r in %s" % (line, err))
        created = [c for c in res["calls"] if c.startswith("create_lobby")]
        if created != ["create_lobby Native LAN check|0.0.0.0:7777||1|2"]:
            failures.append("create calls %r" % created)

        # The memory-card manager over the test card service, one save on the first card.
        shot = os.path.join(FOLDER, "cards.png")
        res, err = run([host, FOLDER, image, "cards"], "wait:15;shot:" + shot + ";quit")
        pin(shot, PINNED, regenerate, failures)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
