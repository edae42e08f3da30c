#!/usr/bin/env python3
"""Reads what a comparison wrote, with Python's own readers, and prints one line per store
(fields joined by a tab, UTF-8): an independent check of the batch command's reports.

    read_changes.py csv REPORT.csv ENCODING    区分, 店舗コード, 変更項目, number of fields
    read_changes.py xlsx BOOK.xlsx             the same, from the sheet "変更点"; then the sheet names
    read_changes.py geojson FILE.geojson       変更, 店舗コード, "point" or "none", per feature
"""
import csv
import json
import sys


def report_lines(rows):
    header, body = rows[0], rows[1:]
    assert header[:5] == ["区分", "店舗コード", "店舗名", "住所", "変更項目"], header
    return ["\t".join([row[0], row[1], row[4], str(len(row))]) for row in body]


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "csv":
        with open(path, encoding=sys.argv[3], newline="") as f:
            lines = report_lines(list(csv.reader(f)))
    elif kind == "xlsx":
        import openpyxl
        book = openpyxl.load_workbook(path, read_only=True)
        rows = [["" if v is None else str(v) for v in row]
                for row in book["変更点"].iter_rows(values_only=True)]
        width = max(len(row) for row in rows)
        rows = [row + [""] * (width - len(row)) for row in rows]
        lines = report_lines(rows) + ["sheets\t" + ",".join(book.sheetnames)]
    else:
        with open(path, encoding="utf-8") as f:
            collection = json.load(f)
        lines = ["\t".join([feature["properties"].get("変更", "-"),
                            feature["properties"]["店舗コード"],
                            "point" if feature["geometry"] else "none"])
                 for feature in collection["features"]]
    sys.stdout.buffer.write("".join(line + "\n" for line in lines).encode("utf-8"))


if __name__ == "__main__":
    main()
