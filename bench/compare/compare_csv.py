#!/usr/bin/env python3
"""The comparison benchmark's yardstick: the same comparison of two Shift_JIS store lists with the
csv module and dictionaries, report rows included.

    compare_csv.py EARLIER.csv NEWER.csv

bench_compare runs it after its own figures, on the files it generated.
"""
import csv
import io
import sys
import time

PREFECTURES = [
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県",
    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県", "愛知県", "三重県",
    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県",
]
ADDRESS = 3  # KFC
BUILT_FROM_CODE = {27}  # 詳細ページURL


def read(path):
    with open(path, encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def first_rows(rows):
    by_code = {}
    for row in rows:
        if row[0]:
            by_code.setdefault(row[0], row)
    return by_code


def prefecture(address):
    return next((name for name in PREFECTURES if address.startswith(name)), "")


def compare(earlier_path, newer_path):
    header, earlier = read(earlier_path)
    _, newer = read(newer_path)
    before, after = first_rows(earlier), first_rows(newer)
    covered = {prefecture(row[ADDRESS]) for row in newer} - {""}
    report, counts = [], {"新規": 0, "閉店": 0, "変更": 0, "未確認": 0}
    for code, row in after.items():
        old = before.get(code)
        if old is None:
            report.append(["新規", code, row[1], row[ADDRESS], ""] + row)
            counts["新規"] += 1
            continue
        changed = [header[i] for i in range(1, len(row))
                   if i not in BUILT_FROM_CODE and row[i] != old[i]]
        if changed:
            report.append(["変更", code, row[1], row[ADDRESS], "、".join(changed)] + row)
            counts["変更"] += 1
    for code, row in before.items():
        if code not in after:
            kind = "閉店" if prefecture(row[ADDRESS]) in covered else "未確認"
            report.append([kind, code, row[1], row[ADDRESS], ""] + row)
            counts[kind] += 1
    out = io.StringIO()
    csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(report)
    out.getvalue().encode("cp932", errors="replace")
    return counts


def main():
    best = None
    for _ in range(10):
        begin = time.perf_counter()
        counts = compare(sys.argv[1], sys.argv[2])
        elapsed = time.perf_counter() - begin
        best = elapsed if best is None else min(best, elapsed)
    summary = "・".join(f"{kind}{count}件" for kind, count in counts.items())
    print(f"python csv + dict: {summary}, best of 10: {best * 1000:.1f} ms")


if __name__ == "__main__":
    main()
