#!/usr/bin/env python3
"""Compares what the tasks bench asked for with the invoices the tax-site sandbox issued.

    check_tasks_bench.py EXPECTED_JSON SITE_ADDRESS

Every task that got an invoice number must have exactly that one invoice, with every field as the
task said; no other invoice may exist (a double issue, or an invoice of a task the bench counted as
failed). Prints one line per problem and the figures; the exit status is 1 when any was found.
"""

import json
import sys
import urllib.request
from decimal import Decimal


def number(text):
    return Decimal(str(text))


def main():
    expected = json.load(open(sys.argv[1], encoding="utf-8"))
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(sys.argv[2] + "/__control/invoices") as answer:
        invoices = json.load(answer)["invoices"]
    by_number = {}
    for invoice in invoices:
        by_number.setdefault(invoice["invoice_number"], []).append(invoice)
    problems = []
    for task in expected:
        found = by_number.pop(task["invoice_number"], [])
        if len(found) != 1:
            problems.append(f"{task['task_id']}: {len(found)} invoices numbered {task['invoice_number']!r}")
            continue
        invoice = found[0]
        asked = (task["seller"], task["buyer_name"], task["buyer_tax_id"], task["note"], number(task["total_amount"]))
        issued = (invoice["seller"]["name"], invoice["buyer_name"], invoice["buyer_tax_id"], invoice["note"],
                  number(invoice["total_amount"]))
        if asked != issued:
            problems.append(f"{task['task_id']}: asked {asked}, issued {issued}")
        asked_lines = [(l["project_name"], l["spec"], l["unit"], number(l["quantity"]), number(l["amount"]))
                       for l in task["lines"]]
        issued_lines = [(l["project_name"], l["spec"], l["unit"], number(l["quantity"]), number(l["amount"]))
                        for l in invoice["lines"]]
        if asked_lines != issued_lines:
            problems.append(f"{task['task_id']}: lines asked {asked_lines}, issued {issued_lines}")
    for number_left, left in by_number.items():
        problems.append(f"{len(left)} invoice(s) {number_left} that no task got")
    for problem in problems:
        print("PROBLEM", problem)
    print(f"checked {len(expected)} tasks against {len(invoices)} issued invoices: "
          f"{len(problems)} problems, {len(invoices) - len(expected)} invoices beyond the tasks")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
