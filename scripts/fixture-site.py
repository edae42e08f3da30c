#!/usr/bin/env python3
"""Serves the project's own fixture site for all three chains on 127.0.0.1.

The base addresses (for db/qrn.ini) are http://127.0.0.1:PORT/mcdonalds, /mos, /kfc and
/kfclist. The chosen port is written to the file named by --port-file.
"""
import argparse
import http.server
import os
import urllib.parse

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")
STORE_DATA_LINE = 900  # McDonald's store data starts after the page's head and menus
LIST_PAGES = {"東京都": "list_tokyo.html", "大阪府": "list_osaka.html", "北海道": "list_hokkaido.html"}


def fixture(*parts):
    with open(os.path.join(FIXTURES, *parts), "rb") as file:
        return file.read()


def mcdonalds_store_page(detail_file):
    lines = fixture("mcdonalds", "store_head.html").decode("utf-8").splitlines()
    while len(lines) < STORE_DATA_LINE:
        n = str(len(lines))
        lines.append(f'<li class="side-menu__item"><a href="/area/{n}">エリア{n}</a></li>')
    return ("\n".join(lines) + "\n").encode("utf-8") + fixture("mcdonalds", detail_file)


def route(path, query):
    """The body for a request, or None for a 404."""
    parts = path.strip("/").split("/")
    try:
        if parts[0] == "mcdonalds" and parts[1:] == ["list"]:
            name = urllib.parse.parse_qs(query).get("q", [""])[0]
            return fixture("mcdonalds", LIST_PAGES[name])
        if parts[0] == "mcdonalds" and parts[1] == "map":
            return mcdonalds_store_page(f"store_{parts[2]}.html")
        if parts[0] == "mcdonalds" and parts[1:3] == ["api", "stations"]:
            return fixture("mcdonalds", f"stations_{parts[3]}.json")
        if parts[0] == "mos" and parts[1:] == ["data", "shop", "shop.json"]:
            return fixture("mos", "shop.json")
        if parts[0] == "kfc" and parts[1] == "map":
            return fixture("kfc", f"map_{parts[2]}.html")
        if parts[0] == "kfclist" and parts[1:] == ["kfclist.txt"]:
            return fixture("kfc", "kfclist.txt")
    except (IndexError, KeyError, OSError):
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
