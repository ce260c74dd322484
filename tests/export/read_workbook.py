#!/usr/bin/env python3
"""Prints an .xlsx workbook as JSON, read by openpyxl (another project's reader of the format).

    read_workbook.py FILE

Output: {"sheets": [names], "rows": [[{"type": ..., "value": ..., "format": ...}, ...], ...]}
for the first sheet, where type is the Python type openpyxl gives the cell (str, float, int,
datetime, NoneType) with its data type, and dates are written as "YYYY-MM-DD HH:MM:SS".
"""

import datetime
import json
import sys

import openpyxl


def cell_of(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        value = value.strftime("%Y-%m-%d %H:%M:%S")
    return {
        "type": type(cell.value).__name__,
        "value": value,
        "format": cell.number_format,
        "data_type": cell.data_type,  # "s" text, "n" number, "d" date, "f" formula
    }


def main():
    workbook = openpyxl.load_workbook(sys.argv[1])
    sheet = workbook.worksheets[0]
    rows = [[cell_of(cell) for cell in row] for row in sheet.iter_rows()]
    json.dump({"sheets": workbook.sheetnames, "rows": rows}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
