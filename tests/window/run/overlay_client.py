#!/usr/bin/env python3
"""The window's chat commands and shader presets under a display, through the control server.

usage: overlay_client.py CYC_INTERP IMAGE PAD_MIRROR_IMAGE [effects]

Shader runs leave SDL_RENDER_DRIVER unset so that the window picks SDL's OpenGL renderer (Mesa
under Xvfb). With "effects" it drives the chat overlay's RAM, pad and call effects on the
controller fixture, with the overlay switched on by a package in the "mods" folder beside the program.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_client import Window, chat_package, check, png_pixels, verdict  # noqa: E402

FALLBACK = "[Video shader] unavailable; using standard SDL output"

CONSTANT = """#if defined(VERTEX)
in vec2 VertexCoord;
void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); }
#elif defined(FRAGMENT)
void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
"""

PASS = """#if defined(VERTEX)
in vec2 VertexCoord;
in vec2 TexCoord;
out vec2 uv;
void main() { uv = TexCoord; gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); }
#elif defined(FRAGMENT)
uniform sampler2D Texture;
in vec2 uv;
void main() { gl_FragColor = texture2D(Texture, uv); }
#endif
"""

CORE = """#version 330 core
#if defined(VERTEX)
layout(location = 0) in vec2 VertexCoord;
void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); }
#elif defined(FRAGMENT)
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }
#endif
"""


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def gl_env(**extra):
    env = {k: v for k, v in os.environ.items() if k != "SDL_RENDER_DRIVER"}
    env.update(extra)
    return env


class ShaderWindow(Window):
    """A window whose environment is exactly env (SDL_RENDER_DRIVER may be absent)."""

    def __init__(self, exe, image, env, *args):
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(env)
        try:
            super().__init__(exe, image, *args)
        finally:
            os.environ.clear()
            os.environ.update(saved)


def ui_shot(w, folder, name):
    path = os.path.join(folder, name)
    r = w.ask("screenshot", layer="ui", path=path)
    check(r.get("ok") is True, f"{name}: {r}")
    return png_pixels(path) if r.get("ok") else (0, 0, [])


def picture_doubled(picture, ui):
    pw, ph, prow = picture
    uw, uh, urow = ui
    if (uw, uh) != (2 * pw, 2 * ph):
        return False
    return all(urow[y][x * 3:x * 3 + 3] == prow[y // 2][(x // 2) * 3:(x // 2) * 3 + 3]
               for y in range(uh) for x in range(0, uw, 3))


def shader_run(exe, image, folder, shader, env, name):
    """The ui and picture layers at frame 3 with config.ini's Shader set; the window's error text."""
    write(os.path.join(folder, "config.ini"), f"[Display]\nWindowScale = 2\nShader = {shader}\n")
    w = ShaderWindow(exe, image, env, "--paused", "--scale", "2")
    w.ask("step", frames=3)
    pic = os.path.join(folder, f"{name}_picture.png")
    w.ask("screenshot", layer="picture", path=pic)
    ui = ui_shot(w, folder, f"{name}_ui.png")
    rc, out, err = w.close()
    check(rc == 0, f"{name}: exit {rc}")
    return png_pixels(pic), ui, err


def shaders(exe, image, folder):
    write(os.path.join(folder, "constant.glsl"), CONSTANT)
    write(os.path.join(folder, "pass.glsl"), PASS)
    write(os.path.join(folder, "core.glsl"), CORE)
    os.makedirs(os.path.join(folder, "presets"), exist_ok=True)
    write(os.path.join(folder, "presets", "pass.glsl"), PASS)
    write(os.path.join(folder, "presets", "nearest.glslp"),
          "shaders = 1\nshader0 = pass.glsl\nfilter_linear0 = false\n")

    # A constant colour fills exactly the picture's rectangle of a wider window.
    write(os.path.join(folder, "config.ini"), "[Display]\nWindowScale = 2\nShader = constant.glsl\n")
    w = ShaderWindow(exe, image, gl_env(), "--paused", "--scale", "2")
    r = w.ask("window_size", w=700, h=480)
    check(r.get("ok") is True, f"window_size: {r}")
    w.ask("step", frames=2)
    uw, uh, rows = ui_shot(w, folder, "constant_ui.png")
    rc, out, err = w.close()
    check(FALLBACK not in err, f"constant shader fell back: {err}")
    check((uw, uh) == (700, 480), f"constant shader ui size {uw}x{uh}")
    if (uw, uh) == (700, 480):
        x0 = (700 - 512) // 2
        wrong = sum(1 for y in range(uh) for x in range(uw)
                    if rows[y][x * 3:x * 3 + 3] != (b"\xff\x00\xff" if x0 <= x < x0 + 512 else b"\x00\x00\x00"))
        check(wrong == 0, f"constant shader: {wrong} pixels outside the picture rectangle's colours")

    # A nearest pass-through (here through a preset, relative to its folder) is the plain copy.
    picture, ui, err = shader_run(exe, image, folder, "presets/nearest.glslp", gl_env(), "nearest")
    check(FALLBACK not in err, f"pass-through fell back: {err}")
    check(picture_doubled(picture, ui), "the pass-through's ui is not the picture doubled")

    # A 3.30 core shader keeps its own version line and draws.
    picture, ui, err = shader_run(exe, image, folder, "core.glsl", gl_env(), "core")
    check(FALLBACK not in err, f"core shader fell back: {err}")
    check(ui[2] and ui[2][10][30:33] == b"\x00\xff\x00", "core shader did not draw")

    # OpenGL 3.2, or the software renderer: the fallback line once and the plain copy.
    for name, env in (("gl32", gl_env(MESA_GL_VERSION_OVERRIDE="3.2")),
                      ("software", gl_env(SDL_RENDER_DRIVER="software"))):
        picture, ui, err = shader_run(exe, image, folder, "constant.glsl", env, name)
        check(err.count(FALLBACK) == 1, f"{name}: fallback line {err.count(FALLBACK)} times: {err}")
        check(picture_doubled(picture, ui), f"{name}: the ui is not the plain copy")
    os.remove(os.path.join(folder, "config.ini"))


def chat_commands(exe, image, folder):
    w = Window(exe, image, "--paused")
    names = [c.get("name") if isinstance(c, dict) else c for c in w.ask("help").get("commands", [])]
    chat = ["chat", "chat_banner", "chat_poll", "chat_pad", "chat_ram", "chat_call", "chat_config", "chat_clear",
            "chat_state"]
    at = names.index("chat") if "chat" in names else -1
    check(at > 0 and names[at:at + 9] == chat and "quit" in names[:at], f"help order: {names}")
    r = w.ask("chat", text="hello")
    check(r.get("err") == "Enable Twitch chat and effects in Mods first", f"chat while off: {r}")
    r = w.ask("chat_state")
    check(r.get("ok") is True and r.get("enabled") is False, f"chat_state while off: {r}")
    r = w.ask("chat_config", lines=0)
    check(r.get("ok") is True and r.get("lines") == 1, f"chat_config while off: {r}")
    w.close()


def effects(exe, mirror, folder):
    chat_package(folder, mirror)
    w = Window(exe, mirror, "--paused")
    r = w.ask("chat_state")
    check(r.get("enabled") is True, f"the chat feature selected in Mods is not on: {r}")
    # A RAM effect every 3 frames for 9 acts on frames 1, 4 and 7.
    w.ask("write_ram", addr=0x40, val=0)
    r = w.ask("chat_ram", addr=0x40, add=1, frames=9, every=3)
    check(r.get("slot") == 0, f"chat_ram: {r}")
    seen = []
    for frame in range(1, 13):
        w.ask("step", frames=1)
        value = int(w.ask("read_ram", addr=0x40, len=1).get("hex", "0"), 16)
        if value != len(seen):
            seen.append(frame)
    check(seen == [1, 4, 7], f"RAM effect frames {seen}")
    # A block keeps a scripted A out of the game's controller reads.
    w.ask("pad", buttons="a", frames=30)
    w.ask("chat_pad", buttons=0x80, mode="block", frames=30)
    w.ask("step", frames=3)
    check(int(w.ask("read_ram", addr=0x10, len=1).get("hex", "FF"), 16) & 0x80 == 0, "blocked A reached the game")
    # An isolated call of the fixture's routine at $FF00 keeps its RAM writes and runs no frame.
    frame = w.ask("ping").get("frame")
    counter = w.ask("read_ram", addr=0x12, len=2).get("hex")
    r = w.ask("chat_call", addr=0xFF00, a=0x11, x=0x22, y=0x33)
    check(r.get("ok") is True, f"chat_call: {r}")
    check(w.ask("read_ram", addr=0x20, len=3).get("hex") == "112233", "chat_call: the routine's writes were not kept")
    check(w.ask("ping").get("frame") == frame, "chat_call moved the frame counter")
    check(w.ask("read_ram", addr=0x12, len=2).get("hex") == counter, "chat_call ran the game's frame")
    for fields in ({}, {"addr": -1}, {"addr": 65536}):
        r = w.ask("chat_call", **fields)
        check(r.get("err") == "chat_call: addr, a, x, y", f"chat_call {fields}: {r}")
    rc, _, err = w.close()
    check(rc == 0, f"effects window: exit {rc}: {err}")

    # A chat line over a doubled picture: every changed pixel lies in one text row's box at the
    # bottom left; the picture is untouched elsewhere.
    w = Window(exe, mirror, "--paused", "--scale", "2")
    w.ask("step", frames=3)
    pic = os.path.join(folder, "chat_picture.png")
    check(w.ask("screenshot", layer="picture", path=pic).get("ok") is True, "chat: picture screenshot")
    check(w.ask("chat", user="bob", text="hello world", ms=60000).get("ok") is True, "chat line")
    w.ask("ping")
    uw, uh, urows = ui_shot(w, folder, "chat_ui.png")
    w.close()
    pw, ph, prows = png_pixels(pic)
    check((uw, uh) == (2 * pw, 2 * ph), f"chat ui size {uw}x{uh}")
    if (uw, uh) == (2 * pw, 2 * ph):
        changed = [(x, y) for y in range(uh) for x in range(uw)
                   if urows[y][x * 3:x * 3 + 3] != prows[y // 2][(x // 2) * 3:(x // 2) * 3 + 3]]
        check(changed, "the chat line changed no pixel")
        if changed:
            xs, ys = [x for x, _ in changed], [y for _, y in changed]
            # 16 characters of 8 pixels from x 6, their shadow and the panel's 2-pixel margin.
            check(min(xs) >= 4 and max(xs) <= 6 + 8 * 16 + 1, f"chat pixels from x {min(xs)} to {max(xs)}")
            check(max(ys) - min(ys) <= 10 and min(ys) >= uh // 2, f"chat pixels from y {min(ys)} to {max(ys)}")


def main():
    exe_src, image, mirror = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    folder = tempfile.mkdtemp(prefix="overlay_client_")
    try:
        exe = os.path.join(folder, "cyc_interp")
        shutil.copy2(exe_src, exe)
        if len(sys.argv) > 4 and sys.argv[4] == "effects":
            effects(exe, mirror, folder)
        else:
            chat_commands(exe, image, folder)
            shaders(exe, image, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return verdict("overlay client")


if __name__ == "__main__":
    sys.exit(main())
