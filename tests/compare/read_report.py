#!/usr/bin/env python3
"""Reads a change report with the csv module and prints its rows, fields joined by a tab, in
UTF-8: an independent check of what the report writer produced.

    read_report.py REPORT.csv ENCODING     (ENCODING: utf-8-sig or cp932)
"""
import csv
import sys


def main():
    path, encoding = sys.argv[1], sys.argv[2]
    with open(path, encoding=encoding, newline="") as f:
        rows = list(csv.reader(f))
    sys.stdout.buffer.write("".join("\t".join(row) + "\n" for row in rows).encode("utf-8"))


if __name__ == "__main__":
    main()
