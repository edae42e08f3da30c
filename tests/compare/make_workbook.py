#!/usr/bin/env python3
"""Writes a store list workbook the way a spreadsheet program would (shared strings), for the
comparison tests.

    make_workbook.py ROWS.csv OUT.xlsx [FACTS.csv]

ROWS.csv and FACTS.csv are UTF-8 CSV files; ROWS becomes the first sheet, FACTS the sheet
"取得情報" (two columns, 項目 and 値).
"""
import csv
import sys

import openpyxl


def read_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def main():
    rows_path, out_path = sys.argv[1], sys.argv[2]
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "店舗一覧"
    for row in read_rows(rows_path):
        sheet.append(row)
    if len(sys.argv) > 3:
        facts = book.create_sheet("取得情報")
        for row in read_rows(sys.argv[3]):
            facts.append(row)
    book.save(out_path)


if __name__ == "__main__":
    main()
