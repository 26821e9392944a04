#!/usr/bin/env python3
"""The in-game menu, the save-state browser and rewind in the real game window, driven by SDL key
events through the control server ("key" holds a key for some loop passes).

usage: menu_window_check.py CYC_INTERP PAD_MIRROR_IMAGE GRAVENHALL STANDIN_IMAGE

PAD_MIRROR_IMAGE keeps controller 1 at $0010 and a frame counter at $0012.
"""
import configparser
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "window", "run"))
import window_client as wc  # noqa: E402

check = wc.check


def keys(w, *names):
    for name in names:
        r = w.ask("key", name=name, frames=2)
        check(r.get("ok") is True, f"key {name}: {r}")
        w.ask("ping")  # more loop passes: the key is let go before the next one
        w.ask("ping")


def state(w):
    return w.ask("state")


def volume_through_the_menu(exe, image, folder, label):
    w = wc.Window(exe, image)
    keys(w, "Escape")
    check(state(w).get("menu_open") is True, f"{label}: Escape opens the menu")
    keys(w, "Down", "Down", "Return", "Down", "Left")
    ini = configparser.ConfigParser(strict=False)
    ini.read(os.path.join(folder, "config.ini"))
    check(ini.get("Audio", "Volume", fallback=None) == "95", f"{label}: config.ini Volume after Left")
    keys(w, "Escape")
    check(state(w).get("menu_open") is False, f"{label}: Escape closes the menu")
    rc, out, err = w.close()
    check(rc == 0, f"{label}: status {rc}: {err}")
    check("[cyc ui] f=" in out and "menu open" in out and "menu closed" in out, f"{label}: menu log lines")
    check(not os.path.exists(os.path.join(folder, "imgui.ini")), f"{label}: no imgui.ini")
    ini.read(os.path.join(folder, "config.ini"))
    check(ini.get("Audio", "Volume", fallback=None) == "95", f"{label}: Volume 95 kept at exit")


def main():
    exe_src, mirror, game_src, standin = (os.path.abspath(a) for a in sys.argv[1:5])
    folder = tempfile.mkdtemp(prefix="menu_window_")
    try:
        exe = os.path.join(folder, "cyc_interp")
        shutil.copy2(exe_src, exe)
        volume_through_the_menu(exe, mirror, folder, "cyc_interp")
        game_folder = os.path.join(folder, "game")
        os.mkdir(game_folder)
        game = os.path.join(game_folder, "gravenhall")
        shutil.copy2(game_src, game)
        volume_through_the_menu(game, standin, game_folder, "gravenhall")

        # The backdrop darkens the picture: outside the menu window the presented pixel is the game's
        # pixel times (255 - 150) / 255.
        w = wc.Window(exe, mirror, "--paused", "--scale", "2")
        w.ask("step", frames=5)
        shot = os.path.join(folder, "picture.png")
        ui = os.path.join(folder, "ui.png")
        check(w.ask("screenshot", layer="picture", path=shot).get("ok") is True, "picture screenshot")
        keys(w, "Escape")
        r = w.ask("screenshot", layer="ui", path=ui)
        w.ask("ping")
        check(r.get("ok") is True and r.get("size") == [512, 480], f"ui screenshot: {r}")
        if r.get("ok"):
            _, _, prow = wc.png_pixels(shot)
            _, _, urow = wc.png_pixels(ui)
            bad = 0
            for (x, y) in [(2, 2), (500, 3), (4, 470), (508, 476), (10, 240), (505, 100)]:
                want = [v * 105 // 255 for v in prow[y // 2][(x // 2) * 3:(x // 2) * 3 + 3]]
                got = list(urow[y][x * 3:x * 3 + 3])
                if any(abs(a - b) > 2 for a, b in zip(want, got)):
                    bad += 1
                    print(f"at {x},{y}: picture darkened {want}, presented {got}")
            check(bad == 0, "presented picture outside the menu is the darkened game picture")
        keys(w, "Escape")
        rc, _, err = w.close()
        check(rc == 0, f"backdrop window: {err}")

        # A button held while the menu closes stays out of the game until it is let go.
        w = wc.Window(exe, mirror)
        pads = lambda: w.ask("read_ram", addr=0x10, len=1).get("hex")
        keys(w, "Escape")
        w.ask("key", name="X", frames=400)
        keys(w, "Escape")
        time.sleep(0.3)
        check(pads() == "00", f"X held across the menu's close reached the game: {pads()}")
        rc, _, err = w.close()
        check(rc == 0, f"held button window: {err}")

        # F7 opens the slots, S saves slot 1, a poked byte comes back with Return (load).
        w = wc.Window(exe, mirror)
        time.sleep(0.3)
        keys(w, "F7")
        s = state(w)
        check(s.get("state_panel") == "states" and s.get("menu_open") is True, f"F7 opens the slots: {s}")
        before = w.ask("read_ram", addr=0x0300, len=1).get("hex")
        keys(w, "S")
        slot = os.path.join(folder, "saves", "pad_mirror.slot01.cycstate")
        check(os.path.isfile(slot) and os.path.getsize(slot + ".thumb") == 82964, "slot 1 and its thumbnail")
        w.ask("write_ram", addr=0x0300, val=(int(before, 16) + 0x55) & 0xFF)
        check(w.ask("read_ram", addr=0x0300, len=1).get("hex") != before, "write_ram changed the byte")
        keys(w, "Return")
        check(w.ask("read_ram", addr=0x0300, len=1).get("hex") == before, "loading slot 1 restored the byte")
        check(state(w).get("state_panel") == "closed", "a load closes the browser")

        # The same slots from the menu: System, then "Save states"; slot 1 saved again over the
        # first, a poked byte brought back by loading it.
        keys(w, "Escape", "Down", "Down", "Down", "Return", "Down", "Down", "Return")
        s = state(w)
        check(s.get("state_panel") == "states", f"System > Save states opens the slots: {s}")
        before = w.ask("read_ram", addr=0x0300, len=1).get("hex")
        stamp = os.path.getmtime(slot)
        time.sleep(0.05)
        keys(w, "S")
        check(os.path.getmtime(slot) > stamp, "S from the menu's browser wrote slot 1 again")
        w.ask("write_ram", addr=0x0300, val=(int(before, 16) + 0x33) & 0xFF)
        keys(w, "Return")
        check(w.ask("read_ram", addr=0x0300, len=1).get("hex") == before, "loading slot 1 from the menu's browser")
        check(state(w).get("state_panel") == "closed", "the menu's browser closes on a load")

        # F8 opens rewind at the newest moment; Left and Return resume one capture earlier.
        time.sleep(1.0)
        keys(w, "F8")
        s = state(w)
        newest = s.get("rewind_frame", -1)
        check(s.get("state_panel") == "rewind" and s.get("rewind_count", 0) >= 2 and newest > 0, f"F8: {s}")
        keys(w, "Left")
        chosen = state(w).get("rewind_frame", -1)
        check(0 < chosen < newest, f"Left picks an earlier moment: {chosen} after {newest}")
        keys(w, "Return")
        s = state(w)
        check(s.get("state_panel") == "closed" and s.get("frame", 1 << 30) < newest,
              f"resumed at the earlier frame: {s}")
        rc, out, err = w.close()
        check(rc == 0, f"states window: {err}")
        check("[cyc states] f=" in out and "Resumed from rewind" in out, "rewind log line")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if wc.FAILURES:
        print(f"{len(wc.FAILURES)} failure(s)")
        return 1
    print("menu window checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
