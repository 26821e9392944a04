"""What the launcher's window checks share: running a launcher program under a script, and the
pictures they pin by the SHA-256 of their pixels."""
import hashlib
import json
import os
import shutil
import subprocess
import sys


def pixels_sha256(path):
    raw = subprocess.run(["convert", "png:" + path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return hashlib.sha256(raw).hexdigest()


def pin(path, pinned, regenerate, failures, name=None):
    """Compares a screenshot with its pinned hash; with `regenerate` (a folder) copies it there for
    review and prints the new hash instead."""
    name = name or os.path.basename(path)
    got = pixels_sha256(path)
    if regenerate:
        os.makedirs(regenerate, exist_ok=True)
        shutil.copyfile(path, os.path.join(regenerate, name))
        print("%s %s" % (name, got))
    elif got != pinned[name]:
        failures.append("%s pixels %s, pinned %s" % (name, got, pinned[name]))


def run_launcher(args, script, folder, timeout=60, **env):
    """Runs a launcher program under LNG_SCRIPT in `folder` on the test screen's usable bounds; answers
    the JSON record of its last output line and its error text. A failed run raises."""
    env = dict(os.environ, LNG_SCRIPT=script, LNG_FORCE_USABLE_BOUNDS="1280x1024", **env)
    p = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout, cwd=folder)
    if p.returncode != 0:
        raise AssertionError("%s failed: %s" % (os.path.basename(args[0]), p.stderr))
    return json.loads(p.stdout.strip().splitlines()[-1]), p.stderr


def begin(count, folder=None):
    """A check's start: None without an X display (the check then skips). Else its first `count`
    arguments as absolute paths and the folder that may follow "--regenerate" (or None); `folder`, when
    given, is made afresh."""
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display")
        return None
    rest = sys.argv[1 + count:]
    regenerate = rest[1] if len(rest) > 1 and rest[0] == "--regenerate" else None
    if folder:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return [os.path.abspath(a) for a in sys.argv[1:1 + count]], regenerate


def standin_pair(folder, standin):
    """The stand-in image copied into `folder` and another image beside it that differs in one byte of
    its body: (image path, other path, the image's bytes, the other's bytes)."""
    image = os.path.join(folder, "standin.nes")
    shutil.copyfile(standin, image)
    data = open(image, "rb").read()
    other = os.path.join(folder, "other.nes")
    changed = bytearray(data)
    changed[16 + 100] ^= 0xFF
    open(other, "wb").write(bytes(changed))
    return image, other, data, bytes(changed)


def finish(failures):
    """The check's exit status after its failures are printed."""
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0
