#!/usr/bin/env python3
"""Start-up of the client's windows beside the toolkit's floor.

Runs the probe N times per case, the cases in turn (under the platform in QT_QPA_PLATFORM, offscreen by default)
and prints the median time from process start to the first drawn frame, the median peak
resident memory, and both as ratios to the floor (a bare window with one label).

    startup_side_by_side.py PROBE [RUNS]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(probe, args, env):
    started = time.perf_counter()
    process = subprocess.Popen([probe] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=env, text=True)
    line = ""
    for line in process.stdout:  # log lines may come first
        if line.startswith("drawn "):
            break
    elapsed = time.perf_counter() - started
    process.wait()
    if not line.startswith("drawn "):
        raise SystemExit("probe %s did not report a drawn window: %r" % (args, line))
    return elapsed * 1000.0, int(line.split()[1])


def main():
    probe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    env.setdefault("XDG_RUNTIME_DIR", runtime)
    login_dir = tempfile.mkdtemp()
    shell_dir = tempfile.mkdtemp()
    subprocess.run([probe, "login", login_dir], env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run([probe, "prepare", shell_dir], env=env, check=True)
    cases = [("floor (bare window)", ["floor"]), ("login page", ["login", login_dir]),
             ("main shell, saved login", ["shell", shell_dir])]
    # Round by round, in turn and in alternating order, so that a machine that gets busier or
    # quieter halfway changes every case alike.
    samples = {name: [] for name, _ in cases}
    for round_number in range(max(runs, 5)):
        for name, args in cases if round_number % 2 == 0 else reversed(cases):
            samples[name].append(run(probe, args, env))
    results = [(name, statistics.median(s[0] for s in samples[name]),
                statistics.median(s[1] for s in samples[name])) for name, _ in cases]
    floor_ms, floor_kib = results[0][1], results[0][2]
    print("platform %s, %d runs each (medians)" % (env["QT_QPA_PLATFORM"], runs))
    print("%-26s %10s %8s %12s %8s" % ("case", "start ms", "x floor", "peak KiB", "x floor"))
    for name, ms, kib in results:
        print("%-26s %10.1f %8.2f %12d %8.2f" % (name, ms, ms / floor_ms, kib, kib / floor_kib))


if __name__ == "__main__":
    main()
