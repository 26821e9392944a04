#!/usr/bin/env python3
"""Reads one-line TOML documents (hex-encoded, one per line) and prints what tomllib makes of
key "k" in each: X (refused), S <hex> string, B 0/1, I <n>, A <hex>,<hex>... string array,
O anything else."""
import sys
import tomllib

for line in open(sys.argv[1]):
    raw = bytes.fromhex(line.strip())
    try:
        doc = tomllib.loads(raw.decode("utf-8"))
    except Exception:
        print("X")
        continue
    v = doc.get("k")
    if list(doc) != ["k"]:
        print("O")
    elif isinstance(v, bool):
        print("B", int(v))
    elif isinstance(v, int):
        print("I", v)
    elif isinstance(v, str):
        print("S", v.encode("utf-8").hex())
    elif isinstance(v, list) and v and all(isinstance(e, str) for e in v):
        print("A", ",".join(e.encode("utf-8").hex() for e in v))
    else:
        print("O")
