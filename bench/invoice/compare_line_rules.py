"""Runs one million invoice-line recalculations in C++ and with Python's decimal module side by
side, on the same mixed table of inputs, diffs the results (and the display form of every input
text) and prints the times and their ratio.

    python3 bench/invoice/compare_line_rules.py --bench build/bench/bench/invoice/kestrova_invoice_bench

Exit status 1 when any result differs.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time
from decimal import InvalidOperation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_rules import format_decimal_display, recalculate_invoice_line  # noqa: E402

CALLS = 1_000_000
REPETITIONS = 3
TABLE_SIZE = 4096

# Inputs the rules single out, and forms a user or the service may send.
FIXED_ROWS = [
    ("3", "40.00", "0", False), ("2", "0", "100.00", False), ("2", "40.00", "120.00", True),
    ("160", "0.32", "51.85", True), ("3", "", "100", False), ("7", "", "100", True),
    ("", "10", "", False), ("-2", "10", "", False), ("0", "10", "", False),
    ("abc", "5", "", False), ("2", "abc", "9", False), ("2", "-5", "9", False),
    ("2", "", "", False), ("1", "", "-3", False), ("3", "0.835", "", False),
    ("1", "0.125", "", False), ("1", "0.135", "", False), ("1", "", "10.005", False),
    ("1", "33.3333333", "", False), ("1.23456789", "1", "", False),
    ("1E+2", "0.5", "", False), ("2.5E-1", "4", "", False), ("1e3", "", "1E+4", True),
    ("\uff11\uff12", "\uff18.\uff15", "", False), ("1_000", "0.01", "", False),
    (" 2 ", "\u30003.50\u3000", "", False), ("NaN", "5", "", False),
    ("2", "Infinity", "9", False), ("2", "5", "-Infinity", True), ("1E+999999999", "5", "", False),
    ("-0", "2", "", False), ("2", "-0.00", "3", False), ("1,000", "5", "", False),
    ("0.0050000000000000000000000000001", "1", "", False),
    ("1.0000000000000000000000000001", "0.005", "", False),
    ("1.234567890123456789012345678", "3.333333", "", False),
    ("12345678901234567890.5", "2", "", False),
]


def decimal_text(rng, max_int_digits, max_places):
    whole = str(rng.randrange(10 ** rng.randint(0, max_int_digits)))
    places = rng.randint(0, max_places)
    if places == 0:
        return whole
    return whole + "." + "".join(rng.choice("0123456789") for _ in range(places))


SOUP = "0123456789000.-+eE_ \u3000\uff11\u0663aIiNn"


def random_value(rng, kind):
    roll = rng.random()
    if roll < 0.05:
        # Character soup, to hold the reader to exactly the texts Python's reader accepts.
        return "".join(rng.choice(SOUP) for _ in range(rng.randint(1, 8)))
    if roll < 0.10:
        return ""
    if roll < 0.13:
        return rng.choice(["abc", "-5", "0", "0.00", " ", "NaN", "1,5", "--1", "1e", "-0.01"])
    if roll < 0.16:
        mantissa = decimal_text(rng, 3, 3)
        return f"{mantissa}E{rng.choice(['+', '-', ''])}{rng.randint(0, 4)}"
    if roll < 0.18:
        return f"  {decimal_text(rng, 3, 2)}\u3000"
    if kind == "quantity":
        if roll < 0.22:
            return decimal_text(rng, 2, 26)  # long quantities, up to 28 digits
        return decimal_text(rng, 4, rng.choice([0, 0, 0, 1, 2, 3, 8]))
    if kind == "unit_price":
        return decimal_text(rng, 5, rng.choice([2, 2, 3, 6, 7, 9]))
    # Amounts, with many exact half-cent ties.
    if roll < 0.30:
        return decimal_text(rng, 5, 2) + "5"
    return decimal_text(rng, 6, rng.choice([0, 2, 2, 3]))


def python_fails(row):
    # Results beyond the context's 28 digits make quantize() raise; the client's rules give the
    # exact result there instead, so such rows have no reference to compare with.
    try:
        recalculate_invoice_line(*row)
        return False
    except InvalidOperation:
        return True


def mixed_table():
    rng = random.Random(20260728)
    rows = list(FIXED_ROWS)
    skipped = 0
    while len(rows) < TABLE_SIZE:
        row = (random_value(rng, "quantity"), random_value(rng, "unit_price"),
               random_value(rng, "amount"), rng.random() < 0.4)
        if python_fails(row):
            skipped += 1
        else:
            rows.append(row)
    return rows, skipped


def python_results(rows):
    results = []
    for row in rows:
        line = recalculate_invoice_line(*row)
        results.append([line["quantity"], line["unit_price"], line["amount"]]
                       + [format_decimal_display(text) for text in row[:3]])
    return results


def python_seconds(rows):
    # The best of a few runs, as for the C++ side: the least disturbed by other work.
    count = len(rows)
    best = None
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        for i in range(CALLS):
            recalculate_invoice_line(*rows[i % count])
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def cpp_results(bench, inputs_path, folder):
    results_path = os.path.join(folder, "cpp_results.jsonl")
    subprocess.run([bench, "--inputs", inputs_path, "--results", results_path], check=True)
    with open(results_path, encoding="utf-8") as file:
        return [json.loads(line) for line in file if line.strip()]


def cpp_seconds(bench, inputs_path):
    output = subprocess.run(
        [bench, "--inputs", inputs_path, "--benchmark_format=json",
         f"--benchmark_repetitions={REPETITIONS}"],
        check=True, capture_output=True, text=True).stdout
    runs = [run for run in json.loads(output)["benchmarks"] if run.get("run_type") == "iteration"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return min(run["real_time"] * scale[run["time_unit"]] * run["iterations"] for run in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True, help="the kestrova_invoice_bench program")
    args = parser.parse_args()

    rows, skipped = mixed_table()
    with tempfile.TemporaryDirectory() as folder:
        inputs_path = os.path.join(folder, "inputs.jsonl")
        with open(inputs_path, "w", encoding="utf-8") as file:
            for row in rows:
                file.write(json.dumps(list(row), ensure_ascii=False) + "\n")

        expected = python_results(rows)
        actual = cpp_results(args.bench, inputs_path, folder)
        mismatches = 0
        for row, want, got in zip(rows, expected, actual):
            if want != got:
                mismatches += 1
                if mismatches <= 20:
                    print(f"DIFF {list(row)!r}: python {want!r} c++ {got!r}")
        if len(actual) != len(rows):
            print(f"DIFF: {len(rows)} inputs, {len(actual)} C++ results")
            mismatches += 1

        python_time = python_seconds(rows)
        cpp_time = cpp_seconds(args.bench, inputs_path)

    print(f"inputs: {len(rows)} rows ({len(FIXED_ROWS)} fixed, the rest random; {skipped} random rows"
          f" left out because Python's decimal raises on them), {CALLS:,} calls in all")
    print(f"results: {len(rows) - mismatches} identical, {mismatches} different")
    print(f"best of {REPETITIONS} runs each")
    print(f"python decimal: {python_time:.3f} s ({python_time / CALLS * 1e9:.0f} ns per call)")
    print(f"c++ Decimal:    {cpp_time:.3f} s ({cpp_time / CALLS * 1e9:.0f} ns per call)")
    print(f"ratio: {python_time / cpp_time:.1f}x")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
