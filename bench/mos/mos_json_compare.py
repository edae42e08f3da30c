#!/usr/bin/env python3
"""The MOS Burger benchmark's yardstick: parse the same data file with the json module and pick
the stores of each of the 47 prefectures.

    bench_mos --write_data=/tmp/mos_shop.json
    python3 mos_json_compare.py /tmp/mos_shop.json
"""
import json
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


def parse_and_filter(path):
    with open(path, encoding="utf-8") as f:
        shops = json.load(f)["shop"]
    return sum(len([s for s in shops if name in s["pref_name"]]) for name in PREFECTURES)


def main():
    path = sys.argv[1]
    best = None
    for _ in range(10):
        begin = time.perf_counter()
        stores = parse_and_filter(path)
        elapsed = time.perf_counter() - begin
        best = elapsed if best is None else min(best, elapsed)
    print(f"python json: {stores} stores in 47 prefectures, best of 10: {best * 1000:.1f} ms")


if __name__ == "__main__":
    main()
