#!/usr/bin/env python3
"""Serves the project's own fixture site for all three chains on 127.0.0.1.

The base addresses (for db/qrn.ini) are http://127.0.0.1:PORT/mcdonalds, /mos, /kfc and
/kfclist. The chosen port is written to the file named by --port-file.

The pages are the tests' fixtures, which hold the sites' faults on purpose (a McDonald's store
listed twice, stores without a page). A demo run should end complete, so the McDonald's site
here is a clean one built from DEMO_MCDONALDS (every store listed once, with its page and its
stations), and a KFC store listed without a page of its own gets one from the list's values.
"""
import argparse
import http.server
import json
import os
import urllib.parse

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")
STORE_DATA_LINE = 900  # McDonald's store data starts after the page's head and menus

# code: (name, kana, postal code, address, telephone, latitude, longitude, nearest stations)
DEMO_MCDONALDS = {
    "北海道": {
        "01001": ("札幌駅前店", "サッポロエキマエテン", "060-0005", "北海道札幌市中央区北５条西３－１",
                  "011-200-0000", "43.067300", "141.350700", ["さっぽろ", "札幌"]),
    },
    "東京都": {
        "13001": None,  # the tests' own page and stations
        "13002": ("渋谷センター街店", "シブヤセンターガイテン", "150-0042", "東京都渋谷区宇田川町２５－３",
                  "03-3463-0000", "35.660600", "139.698800", ["渋谷"]),
        "13004": ("池袋東口店", "イケブクロヒガシグチテン", "171-0022", "東京都豊島区南池袋１－２８－１",
                  "03-3984-0000", "35.729700", "139.712400", ["池袋", "東池袋"]),
    },
    "神奈川県": {
        "14001": ("横浜西口店", "ヨコハマニシグチテン", "220-0005", "神奈川県横浜市西区南幸１－５－１",
                  "045-314-0000", "35.466400", "139.621200", ["横浜"]),
    },
    "京都府": {
        "26001": ("四条河原町店", "シジョウカワラマチテン", "600-8001", "京都府京都市下京区四条通河原町西入真町６８",
                  "075-221-0000", "35.003700", "135.768700", ["京都河原町", "祇園四条"]),
        "26002": ("京都駅前店", "キョウトエキマエテン", "600-8216", "京都府京都市下京区東塩小路町７２１－１",
                  "075-343-0000", "34.986400", "135.759400", ["京都"]),
    },
    "大阪府": {
        "27001": ("なんば戎橋店", "ナンバエビスバシテン", "542-0076", "大阪府大阪市中央区難波１－１－１８",
                  "06-6211-0000", "34.667800", "135.501300", ["なんば", "大阪難波"]),
    },
}


def fixture(*parts):
    with open(os.path.join(FIXTURES, *parts), "rb") as file:
        return file.read()


def mcdonalds_store_page(detail):
    lines = fixture("mcdonalds", "store_head.html").decode("utf-8").splitlines()
    while len(lines) < STORE_DATA_LINE:
        n = str(len(lines))
        lines.append(f'<li class="side-menu__item"><a href="/area/{n}">エリア{n}</a></li>')
    return ("\n".join(lines) + "\n").encode("utf-8") + detail


def demo_stores(name):
    return DEMO_MCDONALDS.get(name, {})


def demo_store(code):
    for stores in DEMO_MCDONALDS.values():
        if code in stores:
            return stores[code]
    raise KeyError(code)


def mcdonalds_list_page(name):
    """A list page like the site's: the count in an h4 line, then one link per store."""
    stores = demo_stores(name)
    lines = [
        '<!DOCTYPE html>', '<html lang="ja">', '<head>', '<meta charset="UTF-8">',
        f'<title>{name}の店舗一覧 | マクドナルド店舗検索</title>', '</head>', '<body class="sp">',
        '<section class="result">', f'<h4 class="result__title">{name}の店舗</h4>',
        f'<h4 class="result__count"><span class="num">{len(stores)}</span>件</h4>',
        '<ul class="shop-list">',
    ]
    for code, store in stores.items():
        shown = store or TEMPLATE_STORE
        lines += [
            '<li class="shop-list__item">', f'<a href="/map/{code}" class="shop-list__link">',
            f'<span class="shop-list__name">{shown[0]}</span>',
            f'<span class="shop-list__address">{shown[3]}</span>', '</a>', '</li>',
        ]
    lines += ['</ul>', '</section>', '</body>', '</html>']
    return ("\n".join(lines) + "\n").encode("utf-8")


# Store 13001 as the tests' page shows it: the values a demo store's page replaces.
TEMPLATE_STORE = ("渋谷道玄坂店", "シブヤドウゲンザカテン", "150-0043",
                  "東京都渋谷区道玄坂２－６－１７　渋東シネタワー１Ｆ", "03-3461-0000", "35.658034",
                  "139.698212", ["渋谷", "神泉", "池尻大橋"])


def demo_detail(code):
    """The store data of a demo store: the tests' page of 13001 with this store's values."""
    store = demo_store(code)
    detail = fixture("mcdonalds", "store_13001.html").decode("utf-8")
    if store is None:
        return detail.encode("utf-8")
    name, kana, postal, address, telephone, latitude, longitude, _ = store
    template = TEMPLATE_STORE
    for old, new in [(template[0], name), (template[1], kana), (template[2], postal),
                     (template[3], address), (template[5], latitude), (template[6], longitude),
                     ("tel:" + template[4].replace("-", ""), "tel:" + telephone.replace("-", "")),
                     (template[4], telephone)]:
        detail = detail.replace(old, new)
    return detail.encode("utf-8")


def demo_stations(code):
    store = demo_store(code)
    if store is None:
        return fixture("mcdonalds", f"stations_{code}.json")
    stations = [{"id": str(1000000 + i), "name": station, "line": "線", "distance": 100 * (i + 1)}
                for i, station in enumerate(store[7])]
    return json.dumps({"stations": stations}, ensure_ascii=False).encode("utf-8")


def kfc_list_entries():
    entries = []
    for line in fixture("kfc", "kfclist.txt").decode("utf-8").splitlines():
        if line.strip():
            entries += json.loads(line)
    return entries


def kfc_map_page(code):
    """The tests' page of the store, or for a listed store that has none (the tests' faults), the
    page of 1301 with this store's values from the list."""
    if os.path.exists(os.path.join(FIXTURES, "kfc", f"map_{code}.html")):
        return fixture("kfc", f"map_{code}.html")
    store = next(entry for entry in kfc_list_entries() if entry["key"] == code)
    template = next(entry for entry in kfc_list_entries() if entry["key"] == "1301")
    page = fixture("kfc", "map_1301.html").decode("utf-8")
    page = page.replace("03-3342-0000", store["tel"])
    for field in ["key", "name", "zip", "tel", "lat", "lng", "addr"]:
        page = page.replace(f'"{template[field]}"', f'"{store[field].strip()}"')
    return page.replace(template["name"], store["name"]).encode("utf-8")


def route(path, query):
    """The body for a request, or None for a 404."""
    parts = path.strip("/").split("/")
    try:
        if parts[0] == "mcdonalds" and parts[1:] == ["list"]:
            name = urllib.parse.parse_qs(query).get("q", [""])[0]
            return mcdonalds_list_page(name)
        if parts[0] == "mcdonalds" and parts[1] == "map":
            return mcdonalds_store_page(demo_detail(parts[2]))
        if parts[0] == "mcdonalds" and parts[1:3] == ["api", "stations"]:
            return demo_stations(parts[3])
        if parts[0] == "mos" and parts[1:] == ["data", "shop", "shop.json"]:
            return fixture("mos", "shop.json")
        if parts[0] == "kfc" and parts[1] == "map":
            return kfc_map_page(parts[2])
        if parts[0] == "kfclist" and parts[1:] == ["kfclist.txt"]:
            return fixture("kfc", "kfclist.txt")
    except (IndexError, KeyError, OSError, StopIteration):
        return None
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        body = route(urllib.parse.unquote(url.path), url.query)
        status = 200 if body is not None else 404
        body = body if body is not None else b"<html><body>404 Not Found</body></html>\n"
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=UTF-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(args.port_file, "w") as file:
        file.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
