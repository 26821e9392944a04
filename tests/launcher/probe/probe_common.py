"""What the launcher's window checks share: the pictures they pin by the SHA-256 of their pixels."""
import hashlib
import os
import shutil
import subprocess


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
