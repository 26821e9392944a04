"""The Settings and Controller views of the launcher that the game itself opens, driven by its script:
a key and a pad button captured on the Controller page, an auto map over eight keys, and changes on
the Settings page, each read back from the game's config.ini. The two pages at 1100x880 are pinned by
the SHA-256 of their pixels.
Usage: launcher_settings_check.py GAME STANDIN [--regenerate FOLDER]
Run inside an X server of 1280x1024 (xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")."""
import configparser
import os
import shutil
import subprocess
import sys

from probe_common import begin, finish, pin

# Reviewed once; regenerate with --regenerate FOLDER after a deliberate change.
PINNED = {
    "settings.png": "9399d321e98945749325ee184b70419bb9d80de07e1eab48bdbe5083ca94e8ee",
    "controller.png": "1b2a53930f663e68e89ffe404e197f1d26cb69924be3902d66a1aaf6b0b39836",
}

FOLDER = "/tmp/cyc-launcher-settings"
AUTO_MAP_ALL = "click:55,250"
VOLUME_MINUS = "click:957,118"
VSYNC_COMBO = "click:466,268"
VSYNC_OFF = "click:420,297"
SCALE_COMBO = "click:466,116"
SCALE_2X = "click:420,167"
SHADER_COMBO = "click:200,234"
SHADER_CRT = "click:120,285"


def read_config(path):
    cp = configparser.ConfigParser(strict=False, interpolation=None)
    cp.optionxform = str
    with open(path, encoding="utf-8") as f:
        cp.read_string(f.read())
    return cp


def run_game(game, image, script, config):
    env = dict(os.environ, LNG_SCRIPT=script, LNG_FORCE_USABLE_BOUNDS="1280x1024", SDL_AUDIODRIVER="dummy")
    env.pop("NESZELTRA_NO_LAUNCHER", None)
    p = subprocess.run([game, "--config", config, image], env=env, capture_output=True, text=True, timeout=120,
                       cwd=FOLDER)
    if p.returncode < 0:
        raise AssertionError("game ended by signal %d: %s" % (-p.returncode, p.stderr[-600:]))
    return p


def fresh_config(name):
    path = os.path.join(FOLDER, name)
    if os.path.exists(path):
        os.remove(path)
    return path


def main():
    started = begin(2, FOLDER)
    if not started:
        return 77
    (game, standin), regenerate = started
    failures = []
    try:
        image = os.path.join(FOLDER, "standin.nes")
        shutil.copyfile(standin, image)
        # The game finds its assets beside itself: a copy of it gets a shader folder of its own.
        local_game = os.path.join(FOLDER, "gravenhall")
        shutil.copy2(game, local_game)
        game = local_game
        os.makedirs(os.path.join(FOLDER, "assets", "shaders", "crt"))
        os.symlink(os.path.join(os.path.dirname(os.path.realpath(sys.argv[1])), "assets", "fonts"), os.path.join(FOLDER, "assets", "fonts"))
        for rel in ("crt/royale-fast.glslp", "plain.glsl"):
            with open(os.path.join(FOLDER, "assets", "shaders", rel), "w") as f:
                f.write("// preset\n")
        shots = {n: os.path.join(FOLDER, n) for n in PINNED}

        # A key captured for Start (action 6) shows on the page and lands in config.ini.
        config = fresh_config("key.ini")
        run_game(game, image, "view:controller;wait:3;capbtn:6;key:F;wait:15;shot:%s;quit" % shots["controller.png"],
                 config)
        cp = read_config(config)
        if cp.get("Keyboard.Player1", "start", fallback=None) != "F":
            failures.append("key capture: start = %r" % cp.get("Keyboard.Player1", "start", fallback=None))

        # A pad button captured for A (action 4): button 0 is SDL's "a".
        config = fresh_config("pad.ini")
        run_game(game, image, "view:controller;wait:3;cappad:4;padbutton:0;wait:3;quit", config)
        cp = read_config(config)
        if cp.get("Gamepad.Player1", "a", fallback=None) != "a":
            failures.append("pad capture: a = %r" % cp.get("Gamepad.Player1", "a", fallback=None))

        # Auto map: eight keys in action order.
        config = fresh_config("automap.ini")
        keys = ["I", "K", "J", "L", "X", "Z", "Return", "Tab"]
        steps = ["view:controller", "wait:3", AUTO_MAP_ALL, "wait:3"]
        for k in keys:
            steps += ["key:" + k, "wait:3"]
        run_game(game, image, ";".join(steps + ["quit"]), config)
        cp = read_config(config)
        want = {"up": "I", "down": "K", "left": "J", "right": "L", "a": "X", "b": "Z", "start": "Return",
                "select": "Tab"}
        got = {k: cp.get("Keyboard.Player1", k, fallback=None) for k in want}
        if got != want:
            failures.append("auto map: %r" % got)

        # Settings: the picture, then scale, vsync, shader and volume changes reach config.ini.
        config = fresh_config("settings.ini")
        script = ";".join(["view:settings", "wait:15", "shot:" + shots["settings.png"], VOLUME_MINUS, "wait:3",
                           VSYNC_COMBO, "wait:3", VSYNC_OFF, "wait:3", SCALE_COMBO, "wait:3", SCALE_2X, "wait:3",
                           SHADER_COMBO, "wait:3", SHADER_CRT, "wait:3", "quit"])
        run_game(game, image, script, config)
        cp = read_config(config)
        got = {k: cp.get(s, k, fallback=None) for s, k in (("Display", "WindowScale"), ("Display", "VSync"),
                                                          ("Display", "Shader"), ("Audio", "Volume"))}
        want = {"WindowScale": "2", "VSync": "0", "Shader": "assets/shaders/crt/royale-fast.glslp", "Volume": "95"}
        if got != want:
            failures.append("settings: %r" % got)

        for name, path in shots.items():
            if not os.path.exists(path):
                failures.append("%s was not taken" % name)
                continue
            pin(path, PINNED, regenerate, failures, name)
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    return finish(failures)


sys.exit(main())
