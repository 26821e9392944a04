"""The game page under two disc consoles in a real window at 1100x880, pinned by the SHA-256 of their
pixels: a PSX game whose identified serial names a folder of two pictures (the gallery, its second
picture after one press of the next arrow), and a PS2 game without a cover (the drawn disc, the facts
table, and the PS2 start-up background at a pinned time), and a game that offers a prepare job and has no
image yet, which opens on its setup wizard (pinned; its Quit button then ends the run without play).
Usage: launcher_consoles_check.py PROBE [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import os
import shutil
import struct
import sys
import zlib

from probe_common import begin, finish, pin, run_launcher

# Reviewed once; regenerate with --regenerate FOLDER (or tools/launcher_pictures.sh) after a deliberate change.
PINNED = {
    "psx_gallery.png": "abd6beb56a5b4da9cc5d772978b13106fe458c8eef7f636f04e15c8f2c9af4e0",
    "psx_gallery_next.png": "07afc0128a0b5f50570d6de8b844acbf018e05b36b5d5f81988ff1dc5ea5277d",
    "ps2_game.png": "b8033c8ac985c0d896a0b2ec51d817a038ef8adfa1f813e1a7f7d827aa2a2bbf",
    "setup_wizard.png": "0b62655c40d88946633bde4061db96295855c2972fba37083ce0929a6ae56473",
}

FOLDER = "/tmp/cyc-launcher-consoles"
BACKGROUND_TIME = "3.5"


def write_png(path, width, height, pixel):
    """A plain RGB PNG whose pixel (x, y) is pixel(x, y)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def assets_beside(probe, folder):
    """The probe's assets, linked into folder/assets, so that folder is the assets base."""
    source = os.path.join(os.path.dirname(probe), "assets")
    os.makedirs(os.path.join(folder, "assets"))
    if os.path.isdir(source):
        for name in os.listdir(source):
            os.symlink(os.path.join(source, name), os.path.join(folder, "assets", name))


def main():
    started = begin(1)
    if not started:
        return 77
    (probe,), regenerate = started
    shutil.rmtree(FOLDER, ignore_errors=True)
    failures = []
    try:
        psx = os.path.join(FOLDER, "psx")
        art = os.path.join(psx, "artwork", "SLUS-01234")
        os.makedirs(art)
        assets_beside(probe, psx)
        write_png(os.path.join(art, "front.png"), 180, 240, lambda x, y: (40 + x % 40 * 4, 60 + y // 2, 150))
        write_png(os.path.join(art, "back.png"), 240, 180, lambda x, y: (200, 80 + (x + y) % 64 * 2, 60))
        with open(os.path.join(psx, "disc.cue"), "w") as f:
            f.write('FILE "disc.bin" BINARY\n')
        shots = [os.path.join(psx, n) for n in ("psx_gallery.png", "psx_gallery_next.png")]
        script = ";".join(["wait:15", "shot:" + shots[0], "click:387,200", "wait:4", "shot:" + shots[1], "quit"])
        res, err = run_launcher([probe, psx, "psx-gallery"], script, psx)
        if res["result"] != 1:
            failures.append("psx run: %r %s" % (res, err))
        ps2 = os.path.join(FOLDER, "ps2")
        os.makedirs(ps2)
        with open(os.path.join(ps2, "SLUS_200.62.iso"), "wb") as f:
            f.write(b"\0" * 4096)
        shots.append(os.path.join(ps2, "ps2_game.png"))
        res, err = run_launcher([probe, ps2, "ps2"], ";".join(["wait:15", "shot:" + shots[2], "quit"]), ps2,
                                LNG_BACKGROUND_TIME=BACKGROUND_TIME)
        if res["result"] != 1:
            failures.append("ps2 run: %r %s" % (res, err))
        setup = os.path.join(FOLDER, "setup")
        os.makedirs(setup)
        assets_beside(probe, setup)
        shots.append(os.path.join(setup, "setup_wizard.png"))
        # The wizard's Quit button sits at (505, 499) of the 1100x880 window.
        res, err = run_launcher([probe, setup, "setup"], ";".join(["wait:15", "shot:" + shots[3], "click:505,499",
                                                                   "wait:600"]), setup)
        if res["result"] != 1:
            failures.append("setup run: %r %s" % (res, err))
        for path in shots:
            pin(path, PINNED, regenerate, failures)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
