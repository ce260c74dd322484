#!/usr/bin/env python3
"""Runs the store benchmarks and prints each figure beside its floor as a ratio.

Usage: store_ratios.py BENCH_DIR   (the folder holding kestrova_store_*_bench, e.g.
build/bench/bench/store after configuring with -DKESTROVA_BUILD_BENCH=ON)
"""
import json
import pathlib
import subprocess
import sys
import tempfile


def run(program, *args):
    """The program's Google Benchmark results by name; its own side-by-side lines are printed."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        output = subprocess.run([str(program), f"--benchmark_out={out.name}",
                                 "--benchmark_out_format=json", *args], check=True,
                                capture_output=True, text=True).stdout
        for line in output.splitlines():
            if "(goal <=" in line:
                print(line)
        return {b["name"]: b for b in json.load(open(out.name))["benchmarks"]}


def ms(bench):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
    return bench["real_time"] * scale


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench/store")
    settings = run(folder / "kestrova_store_settings_bench", "--benchmark_repetitions=5",
                   "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true")
    store = ms(settings["BM_ClientStoreRoundTrip_median"])
    raw = ms(settings["BM_RawSqliteRoundTrip_median"])
    print(f"settings round trip: store {store * 1000:.0f} us, raw SQLite {raw * 1000:.0f} us, "
          f"ratio {store / raw:.2f} (aim <= 1.5)")

    merge = run(folder / "kestrova_store_task_merge_bench")
    store_merge = merge["BM_StoreMerge/100000/iterations:5"]
    small_merge = merge["BM_StoreMerge/10000/iterations:5"]
    print(f"SQLite peak memory while merging: {store_merge['sqlite_peak_kB']:.0f} kB into 100,000 rows, "
          f"{small_merge['sqlite_peak_kB']:.0f} kB into 10,000 rows")
    for offset in (0, 90000):
        page = ms(merge[f"BM_StoreHistoryPage/{offset}"])
        raw_page = ms(merge[f"BM_RawHistoryPage/{offset}"])
        print(f"history page at offset {offset}: store {page:.1f} ms, raw SQLite {raw_page:.1f} ms, "
              f"page/merge {page / ms(store_merge):.3f} (aim < 0.01)")


if __name__ == "__main__":
    main()
