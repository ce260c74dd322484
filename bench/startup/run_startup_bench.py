#!/usr/bin/env python3
"""Start-up window cost: the client's start-up path until its window is drawn, beside a minimal
Qt program that only shows a window of the same size. Prints the median wall time and the median
peak resident memory of each (the programs run in turn), and their ratios.

usage: run_startup_bench.py BUILD_DIR [RUNS]   (run under xvfb-run, or with QT_QPA_PLATFORM set)
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def measure_once(argv, env):
    start = time.perf_counter()
    pid = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).pid
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} ended with status {status}")
    return elapsed, usage.ru_maxrss


def measure_in_turn(programs, env, runs):
    """Median time and median peak memory of each program, the programs run in turn round by
    round and in alternating order, so that a load that comes and goes hits them alike."""
    samples = [[] for _ in programs]
    for round_number in range(max(runs, 5)):
        order = list(enumerate(programs))
        for index, argv in order if round_number % 2 == 0 else reversed(order):
            samples[index].append(measure_once(argv, env))
    return [(statistics.median(s[0] for s in runs_of), statistics.median(s[1] for s in runs_of))
            for runs_of in samples]


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory() as runtime, tempfile.TemporaryDirectory() as data:
        os.chmod(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        floor_program = os.path.join(build, "bench/startup/bench_minimal_qt_window")
        floor, text_floor, client = measure_in_turn(
            [[floor_program], [floor_program, "--text"],
             [os.path.join(build, "bench/startup/bench_startup_window"), "--data-dir", data]],
            env, runs)
    print(f"{'program':<24}{'median ms':>12}{'peak KiB':>12}")
    print(f"{'minimal Qt window':<24}{floor[0] * 1000:>12.1f}{floor[1]:>12}")
    print(f"{'minimal window + text':<24}{text_floor[0] * 1000:>12.1f}{text_floor[1]:>12}")
    print(f"{'client start-up window':<24}{client[0] * 1000:>12.1f}{client[1]:>12}")
    print(f"against the bare window: time {client[0] / floor[0]:.2f}x, memory {client[1] / floor[1]:.2f}x (aim: within 1.3x)")
    print(f"against the window with the same text: time {client[0] / text_floor[0]:.2f}x, memory {client[1] / text_floor[1]:.2f}x")


if __name__ == "__main__":
    main()
