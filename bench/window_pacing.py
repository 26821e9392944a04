#!/usr/bin/env python3
"""The game window's frame period, from its NESZELTRA_PACING_LOG, under a display.

usage: xvfb-run -a window_pacing.py PROGRAM IMAGE [RUNS] [FRAMES] [OPTION ...] [-- NAME=VALUE ...]

Runs the window RUNS times (5) for FRAMES frames (600) at normal speed, vertical sync off, and
prints the median and 95th percentile of the period between loop iterations for each run and the
median of the runs. NAME=VALUE pairs after "--" go into the environment (BETWEEN_PROBE_COUNT=0
turns the test table's in-between pictures, and with them the emulation thread, off).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def one_run(program, image, frames, options, env):
    folder = tempfile.mkdtemp(prefix="window_pacing_")
    try:
        exe = os.path.join(folder, os.path.basename(program))
        shutil.copy2(program, exe)
        with open(os.path.join(folder, "config.ini"), "w") as f:
            f.write("[Display]\nVSync = 0\n")
        log = os.path.join(folder, "pacing.csv")
        e = dict(os.environ, NESZELTRA_NO_LAUNCHER="1", SDL_AUDIODRIVER="dummy", NESZELTRA_PACING_LOG=log, **env)
        subprocess.run([exe, image, "--hidden", "--exit-after", str(frames), *options], cwd=folder, env=e,
                       capture_output=True, timeout=600, check=True)
        rows = open(log).read().splitlines()
        frequency = int(rows[0].split(",")[1])
        counters = [int(r.split(",")[1]) for r in rows[1:] if r]
        periods = sorted((b - a) * 1000.0 / frequency for a, b in zip(counters[60:], counters[61:]))
        return statistics.median(periods), periods[int(len(periods) * 0.95)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = sys.argv[1:]
    env = {}
    if "--" in args:
        at = args.index("--")
        env = dict(a.split("=", 1) for a in args[at + 1:])
        args = args[:at]
    program, image = args[0], os.path.abspath(args[1])
    runs = int(args[2]) if len(args) > 2 else 5
    frames = int(args[3]) if len(args) > 3 else 600
    options = args[4:]
    results = [one_run(program, image, frames, options, env) for _ in range(runs)]
    for median, p95 in results:
        print(f"  median {median:.3f} ms  p95 {p95:.3f} ms")
    print(f"period: median {statistics.median(r[0] for r in results):.3f} ms, "
          f"p95 {statistics.median(r[1] for r in results):.3f} ms (median of {runs} runs)")


if __name__ == "__main__":
    main()
