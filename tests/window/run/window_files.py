#!/usr/bin/env python3
"""The game window's files, sound and screen under a display: the first run's settings file and
the light-gun switches of keybinds.ini, a state saved and loaded over the control server, the
sound on SDL's disk driver by zero crossings, and the X screen (xwd -root) against "ui".

usage: window_files.py CYC_INTERP IMAGE PAD_MIRROR_IMAGE

PAD_MIRROR_IMAGE keeps controller 1 at $0010 (see window_client.py).
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_client import Window, check, mod_package, png_pixels, verdict  # noqa: E402

ENV = dict(os.environ, NESZELTRA_NO_LAUNCHER="1", SDL_AUDIODRIVER="dummy")
# The stand-in's pulse tone steps through A4, C#5, E5 and A5 (periods 253, 200, 168, 126).
NOTES = [1789773 / (16 * (p + 1)) for p in (253, 200, 168, 126)]


def short_run(exe, *args, env=None):
    return subprocess.run([exe, os.environ.get("IMAGE"), "--hidden", "--exit-after", "3"] + list(args),
                          env=env or ENV, capture_output=True, text=True, timeout=60, cwd=os.path.dirname(exe))


def settings_files(exe, folder):
    config = os.path.join(folder, "config.ini")
    keybinds = os.path.join(folder, "keybinds.ini")
    # No config.ini and no keybinds.ini: the first run writes the defaults; a second run reads them back.
    r = short_run(exe)
    check(r.returncode == 0, f"first run: {r.returncode} {r.stderr}")
    defaults = open(config).read() if os.path.exists(config) else ""
    check("[Zapper]\nMouse = 1\nCrosshair = 1\n" in defaults, f"first run's config.ini: {defaults[:400]}")
    short_run(exe)
    check(open(config).read() == defaults, "a second run changed the defaults it read")

    # keybinds.ini gives the light-gun switches a new config.ini lacks.
    os.remove(config)
    with open(keybinds, "w") as f:
        f.write("[Zapper]\nMouse=0\nCrosshair=0\n")
    short_run(exe)
    got = open(config).read()
    check(got == defaults.replace("[Zapper]\nMouse = 1\nCrosshair = 1\n", "[Zapper]\nMouse = 0\nCrosshair = 0\n"),
          "first run with keybinds.ini: " + "".join(a + " | " + b + "\n" for a, b in
                                                     zip(got.splitlines(), defaults.splitlines()) if a != b))

    # A config.ini that gives a switch wins; one it omits comes from keybinds.ini.
    with open(config, "w") as f:
        f.write("[Zapper]\nMouse=1\n")
    short_run(exe)
    got = open(config).read()
    check("[Zapper]\nMouse = 1\nCrosshair = 0\n" in got, f"config.ini against keybinds.ini: {got[:400]}")

    # "--config" names the file read and written; keybinds.ini is still the one beside the program.
    other = os.path.join(folder, "other", "mine.ini")
    os.makedirs(os.path.dirname(other))
    os.remove(config)
    short_run(exe, "--config", other)
    check(not os.path.exists(config), "--config wrote config.ini beside the program")
    got = open(other).read() if os.path.exists(other) else ""
    check("[Zapper]\nMouse = 0\nCrosshair = 0\n" in got, f"--config file with keybinds.ini: {got[:400]}")
    os.remove(keybinds)


def read_only_program_folder(exe, folder):
    """A program folder the running user cannot write: config.ini moves to the user's data folder,
    while keybinds.ini and mods/ are still looked for beside the program. Runs as nobody, since
    every folder is writable for root."""
    if os.getuid() != 0:
        print("read-only program folder: skipped (needs root to run as nobody)")
        return
    program = os.path.join(folder, "ro")
    home = os.path.join(folder, "home")
    os.makedirs(program)
    os.makedirs(home)
    os.chmod(folder, 0o755)
    os.chmod(home, 0o777)
    shutil.copy2(exe, os.path.join(program, "cyc_interp"))
    with open(os.path.join(program, "keybinds.ini"), "w") as f:
        f.write("[Zapper]\nMouse=0\nCrosshair=0\n")
    # The catalog beside the program, which the user may write (its state is written there).
    os.makedirs(os.path.join(program, "mods", "packages"))
    for sub in ("mods", os.path.join("mods", "packages")):
        os.chmod(os.path.join(program, sub), 0o777)
    os.chmod(program, 0o555)
    env = dict(ENV, HOME=home)
    env.pop("XDG_DATA_HOME", None)
    auth = os.environ.get("XAUTHORITY")
    if auth and os.path.exists(auth):
        env["XAUTHORITY"] = os.path.join(folder, "Xauthority")
        shutil.copy(auth, env["XAUTHORITY"])
        os.chmod(env["XAUTHORITY"], 0o644)

    def nobody():
        os.setgid(65534)
        os.setuid(65534)

    r = subprocess.run([os.path.join(program, "cyc_interp"), os.environ.get("IMAGE"), "--hidden", "--exit-after", "3"],
                       env=env, capture_output=True, text=True, timeout=60, cwd=program, preexec_fn=nobody)
    check(r.returncode == 0, f"read-only program folder: {r.returncode} {r.stderr}")
    data = os.path.join(home, ".local", "share", "cyc_interp")
    config = os.path.join(data, "config.ini")
    got = open(config).read() if os.path.exists(config) else ""
    check("[Zapper]\nMouse = 0\nCrosshair = 0\n" in got, f"config.ini in the data folder with keybinds.ini: {got[:400]}")
    check(not os.path.exists(os.path.join(data, "mods")), "a mods folder was made in the data folder")
    check(os.path.exists(os.path.join(program, "mods", "state.toml")), "the catalog beside the program was not used")
    os.chmod(program, 0o755)


def pacing_logs(exe, folder):
    """The pacing logs are outputs the user names: a pipe nobody reads is refused at once (the run goes on
    and the pipe stays), a link is written through and stays a link."""
    for var in ("CYC_PACING_LOG", "NESZELTRA_PACING_LOG"):
        pipe = os.path.join(folder, var + ".fifo")
        os.mkfifo(pipe)
        try:
            r = short_run(exe, env=dict(ENV, **{var: pipe}))
            check(r.returncode == 0, f"{var} on a pipe nobody reads: {r.returncode} {r.stderr}")
        except subprocess.TimeoutExpired:
            check(False, f"{var} on a pipe nobody reads: the window waited for a reader")
        check(stat.S_ISFIFO(os.lstat(pipe).st_mode), f"{var}: the pipe was replaced")
        os.remove(pipe)
        real, link = os.path.join(folder, var + ".real"), os.path.join(folder, var + ".link")
        with open(real, "w") as f:
            f.write("old")
        os.symlink(real, link)
        r = short_run(exe, env=dict(ENV, **{var: link}))
        check(r.returncode == 0, f"{var} through a link: {r.returncode} {r.stderr}")
        check(os.path.islink(link) and open(real).read() != "old", f"{var}: the link's file was not written")
        os.remove(link)
        os.remove(real)


def state_round_trip(exe, image, folder):
    w = Window(exe, image, "--paused")
    w.ask("step", frames=20)
    check(os.path.isdir(os.path.join(folder, "saves")), "the quick slot's folder beside the program")
    state = os.path.join(folder, "s.cycstate")
    r = w.ask("save_state", path=state)
    check(r.get("ok") is True and r.get("frame") == 20, f"save_state: {r}")
    saved = w.ask("read_ram", addr=0x300, len=1).get("hex")
    w.ask("write_ram", addr=0x300, val=(int(saved, 16) ^ 0xFF))
    w.ask("step", frames=7)
    r = w.ask("load_state", path=state)
    check(r.get("ok") is True and r.get("frame") == 20, f"load_state: {r}")
    check(w.ask("read_ram", addr=0x300, len=1).get("hex") == saved, "load_state did not bring the saved byte back")
    check(w.ask("ping").get("frame") == 20, "frame after load_state")
    r = w.ask("load_state", path=os.path.join(folder, "missing.cycstate"))
    check(r.get("ok") is False and w.ask("ping").get("frame") == 20, f"a failed load changed the frame: {r}")
    rc, _, err = w.close()
    check(rc == 0, f"state window status {rc}: {err}")


def window_input(exe, mirror, folder):
    # "--window-input": the host's input script drives the window's controller ports.
    script = os.path.join(folder, "window_input.txt")
    with open(script, "w") as f:
        f.write("10 A+START\n20 B\n30 -\n")
    w = Window(exe, mirror, "--paused", "--window-input", script)
    pads = lambda: w.ask("read_ram", addr=0x10, len=1).get("hex")
    w.ask("step", frames=10)
    check(pads() == "00", f"window input before frame 10: {pads()}")
    w.ask("step", frames=2)
    check(pads() == "90", f"window input from frame 10: {pads()}")
    w.ask("step", frames=10)
    check(pads() == "40", f"window input from frame 20: {pads()}")
    w.ask("step", frames=10)
    check(pads() == "00", f"window input released at frame 30: {pads()}")
    rc, out, err = w.close()
    check(rc == 0 and "input: 3 steps" in out, f"window input run: {rc} {err}")


def replay_files(exe, mirror, folder):
    # With replay capture selected in the Mods the window records a segment: its header, its
    # checkpoint, the settings beside it and one input line per frame, with the scripted pad.
    mod_package(folder, mirror, "neszeltra.developer.replay", "replay-capture", "neszeltra.replay-capture")
    replay = os.path.join(folder, "replay")
    os.makedirs(replay)
    script = os.path.join(folder, "replay_input.txt")
    with open(script, "w") as f:
        f.write("2 A\n5 -\n")
    w = Window(exe, mirror, "--paused", "--window-input", script, env={"NESZELTRA_REPLAY_DIR": replay})
    w.ask("step", frames=8)
    rc, _, err = w.close()
    shutil.rmtree(os.path.join(folder, "mods"))
    check(rc == 0, f"replay window status {rc}: {err}")
    segments = sorted(n for n in os.listdir(replay) if n.endswith(".cycreplay"))
    check(len(segments) == 1, f"replay segments: {os.listdir(replay)}")
    if len(segments) != 1:
        return
    segment = os.path.join(replay, segments[0])
    text = open(segment).read()
    check(text.startswith("CYCREPLAY 2\nSEGMENT 1\n"), f"segment header: {text[:80]}")
    header = dict(l.split(" ", 1) for l in text.split("BEGIN")[0].splitlines() if " " in l)
    check(header.get("WHY") == "start" and header.get("FIRST_FRAME") == "0", f"segment header: {header}")
    check(os.path.getsize(segment + ".state") > 0, "the segment's checkpoint")
    check(open(segment + ".config.ini").read() == open(os.path.join(folder, "config.ini")).read(),
          "the segment's settings copy")
    inputs = [l.split() for l in text.splitlines() if l.startswith("I ")]
    check([int(l[1]) for l in inputs] == list(range(8)), f"input lines: {inputs}")
    for line in inputs:
        want = "80" if 2 <= int(line[1]) < 5 else "00"
        check(line[2] == want and line[8] == want, f"frame {line[1]}: {line}")

    # Replay capture present in the Mods but off, or NESZELTRA_REPLAY_RECORD=0: nothing is recorded.
    for name, enabled, env in (("feature off", False, {}), ("record 0", True, {"NESZELTRA_REPLAY_RECORD": "0"})):
        mod_package(folder, mirror, "neszeltra.developer.replay", "replay-capture", "neszeltra.replay-capture",
                    enabled=enabled)
        env["NESZELTRA_REPLAY_DIR"] = replay
        w = Window(exe, mirror, "--paused", env=env)
        w.ask("step", frames=3)
        r = w.ask("replay_report", text="x")
        check(r.get("err") == "replay_report: replay recording is not running", f"{name}: replay_report {r}")
        rc, _, err = w.close()
        shutil.rmtree(os.path.join(folder, "mods"))
        check(rc == 0, f"{name}: status {rc}: {err}")
        check(sorted(n for n in os.listdir(replay) if n.endswith(".cycreplay")) == segments,
              f"{name}: recorded {os.listdir(replay)}")


def refusal_boxes(exe, image, folder):
    # Without --hidden, on SDL's dummy driver no box blocks: the refusal is logged and the run ends 2.
    logs = os.path.join(folder, "logs")
    os.makedirs(logs)
    env = dict(ENV, SDL_VIDEODRIVER="dummy", NESZELTRA_DIAGNOSTICS_DIR=logs)
    blocker = os.path.join(folder, "not_a_folder")
    with open(blocker, "w") as f:
        f.write("x")
    catalog = "cannot read the mod catalog " + os.path.join(blocker, "mods") + ": "
    cases = (
        ("missing image", [os.path.join(folder, "missing.nes")], "error title=Cannot start game text=Cannot read",
         "cannot load selected ROM"),
        ("mods catalog", [image, "--mods-root", os.path.join(blocker, "mods")], "error title=Mods text=" + catalog,
         catalog),
    )
    for name, args, note, error in cases:
        before = set(os.listdir(logs))
        r = subprocess.run([exe] + args + ["--exit-after", "3"], env=env, capture_output=True, text=True, timeout=60,
                           cwd=folder)
        check(r.returncode == 2, f"{name}: status {r.returncode}: {r.stderr}")
        text = "".join(open(os.path.join(logs, n), errors="replace").read()
                       for n in sorted(set(os.listdir(logs)) - before) if n.endswith(".log"))
        check(note in text, f"{name}: no note '{note}' in the session log: {text[-600:]}")
        check(error in r.stderr, f"{name}: the error stream: {r.stderr}")
    shutil.rmtree(logs)


def benchmark_lines(exe, image, folder):
    r = subprocess.run([exe, image, "--hidden", "--uncapped", "--exit-after", "120", "--scale", "1"], env=ENV,
                       capture_output=True, text=True, timeout=120, cwd=folder)
    check(r.returncode == 0, f"uncapped run: {r.returncode} {r.stderr}")
    bench = re.search(r"^window benchmark: ppu=(\S+) frames=120 seconds=([0-9.]+) fps=([0-9.]+) cycles=(\d+) "
                      r"native_cycles=(\d+) audio_device=1 audio_enabled=1 produced_samples=(\d+) "
                      r"queued_samples=(\d+)$", r.stdout, re.M)
    check(bench is not None, f"window benchmark line: {r.stdout}")
    check(re.search(r"^native_intervals: cycles=\d+ spans=\d+$", r.stdout, re.M) is not None, "native_intervals line")
    if bench:
        cycles, native, produced, queued = (int(bench.group(i)) for i in (4, 5, 6, 7))
        check(native == 0, f"the generic host ran translated code: {native}")
        # 48,000 samples a second of the console's 1,789,773 cycles; every one reaches the device.
        check(abs(produced - cycles * 48000 // 1789773) <= 800, f"samples {produced} for {cycles} cycles")
        check(queued == produced, f"queued {queued} of {produced} samples")
        print(f"window benchmark: {float(bench.group(3)):.1f} fps at scale 1")


def samples(path):
    data = open(path, "rb").read()
    return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]


def disk_audio(exe, image, folder):
    raw = os.path.join(folder, "paused.raw")
    env = dict(ENV, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw)
    w = Window(exe, image, "--paused", env=env)
    r = w.ask("audio")
    rate = r.get("device_rate", 0)
    check(r.get("ok") is True and r.get("device") is True and rate > 0, f"disk audio device: {r}")
    time.sleep(0.6)
    rc, _, err = w.close()
    check(rc == 0, f"paused disk audio status {rc}: {err}")
    s = samples(raw) if os.path.exists(raw) else []
    check(len(s) > rate // 10 and not any(s), f"paused: {len(s)} samples, {sum(1 for v in s if v)} not silent")

    raw = os.path.join(folder, "tone.raw")
    env["SDL_DISKAUDIOFILE"] = raw
    r = subprocess.run([exe, image, "--hidden", "--exit-after", "150"], env=env, capture_output=True, text=True,
                       timeout=60, cwd=folder)
    check(r.returncode == 0, f"tone run: {r.returncode} {r.stderr}")
    s = samples(raw) if os.path.exists(raw) else []
    window = rate // 20
    heard, matched, seen = 0, 0, set()
    for at in range(0, len(s) - window, window):
        chunk = s[at:at + window]
        mean = sum(chunk) / window
        peak = max(abs(v - mean) for v in chunk)
        if peak < 100:
            continue
        heard += 1
        # Rising zero crossings with hysteresis: the output filters let each half wave decay
        # towards zero, where small ripples would count as crossings of their own.
        crossings, low = 0, False
        for v in chunk:
            if v - mean < -0.3 * peak:
                low = True
            elif v - mean > 0.3 * peak and low:
                low = False
                crossings += 1
        freq = crossings * 20
        near = [i for i, n in enumerate(NOTES) if abs(freq - n) <= 0.05 * n + 20]
        if near:
            matched += 1
            seen.update(near)
    check(heard >= 20, f"tone run: only {heard} windows of sound in {len(s)} samples")
    check(matched >= heard * 0.6, f"tone run: {matched} of {heard} windows at a note's pitch")
    check(seen == {0, 1, 2, 3}, f"tone run: notes heard {sorted(seen)}")


def screen_matches_ui(exe, image, folder):
    tools = [t for t in ("xwd", "convert", "identify") if not shutil.which(t)]
    check(not tools, f"missing {tools} (tools/packages.txt installs x11-apps and imagemagick)")
    if tools:
        return
    w = Window(exe, image, "--paused", "--scale", "1", visible=True)
    w.ask("step", frames=30)
    time.sleep(0.5)
    ui = os.path.join(folder, "screen_ui.png")
    r = w.ask("screenshot", layer="ui", path=ui)
    check(r.get("ok") is True and r.get("size") == [256, 240], f"screenshot ui: {r}")
    time.sleep(0.3)
    dump = os.path.join(folder, "root.xwd")
    subprocess.run(["xwd", "-root", "-silent", "-out", dump], check=True)
    rgb = os.path.join(folder, "root.rgb")
    subprocess.run(["convert", "xwd:" + dump, "-depth", "8", "rgb:" + rgb], check=True)
    size = subprocess.run(["identify", "-format", "%w %h", "xwd:" + dump], check=True, capture_output=True, text=True)
    rc, _, err = w.close()
    check(rc == 0, f"screen window status {rc}: {err}")
    width, height = map(int, size.stdout.split())
    pixels = open(rgb, "rb").read()
    check(len(pixels) == width * height * 3, f"root picture: {len(pixels)} bytes for {width}x{height}")
    uw, uh, rows = png_pixels(ui)
    stride = width * 3
    found = None
    for y in range(height - uh + 1):
        line = pixels[y * stride:(y + 1) * stride]
        at = line.find(rows[0])
        while at >= 0 and found is None:
            if at % 3 == 0 and all(pixels[(y + j) * stride + at:(y + j) * stride + at + uw * 3] == rows[j]
                                   for j in range(uh)):
                found = (at // 3, y)
            at = line.find(rows[0], at + 1)
        if found:
            break
    check(found is not None, "the window's picture is not on the X screen as the ui layer shows it")


def main():
    exe_src, image, mirror = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.environ["IMAGE"] = image
    folder = tempfile.mkdtemp(prefix="window_files_")
    try:
        exe = os.path.join(folder, "cyc_interp")
        shutil.copy2(exe_src, exe)
        settings_files(exe, folder)
        read_only_program_folder(exe, folder)
        pacing_logs(exe, folder)
        state_round_trip(exe, image, folder)
        window_input(exe, mirror, folder)
        replay_files(exe, mirror, folder)
        refusal_boxes(exe, image, folder)
        benchmark_lines(exe, image, folder)
        disk_audio(exe, image, folder)
        screen_matches_ui(exe, image, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("window files")


if __name__ == "__main__":
    sys.exit(main())
