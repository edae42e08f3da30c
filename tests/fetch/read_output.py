#!/usr/bin/env python3
"""Reads an output file with readers that share no code with Tovanel and prints what they see.

Usage: read_output.py xlsx|geojson FILE

Every text is printed as the hex of its UTF-8 bytes, one fact a line, fields split by tabs, so the
test compares exact values without a quoting rule of its own. A file the reader rejects, or a
GeoJSON that breaks RFC 7946's structure, ends the script with status 1 and the reason.
"""
import json
import sys


def hex_text(text):
    return text.encode("utf-8").hex()


def value_fields(value):
    """The Python type of a value and the value itself as text."""
    if value is None:
        return "none", ""
    if isinstance(value, bool):
        return "bool", str(value)
    if isinstance(value, str):
        return "str", hex_text(value)
    if isinstance(value, (int, float)):
        return type(value).__name__, repr(value)
    return type(value).__name__, hex_text(str(value))


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    print("sheets\t" + "\t".join(hex_text(name) for name in book.sheetnames))
    for sheet in book.worksheets:
        name = hex_text(sheet.title)
        print(f"freeze\t{name}\t{sheet.freeze_panes or ''}")
        print(f"filter\t{name}\t{sheet.auto_filter.ref or ''}")
        print(f"size\t{name}\t{sheet.max_row}\t{sheet.max_column}")
        for letter, dimension in sorted(sheet.column_dimensions.items()):
            if dimension.width:
                print(f"width\t{name}\t{letter}\t{dimension.width}")
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                kind, text = value_fields(cell.value)
                if cell.data_type == "f":
                    kind = "formula"  # what a spreadsheet would evaluate
                bold = "bold" if cell.font is not None and cell.font.b else "plain"
                print(f"cell\t{name}\t{cell.coordinate}\t{kind}\t{bold}\t{cell.number_format}\t{text}")


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def reject_constant(name):
    fail(f"not a JSON number: {name}")


def check_position(position, index):
    if not isinstance(position, list) or len(position) != 2:
        fail(f"feature {index}: a Point needs [longitude, latitude]")
    for number in position:
        if isinstance(number, bool) or not isinstance(number, (int, float)):
            fail(f"feature {index}: coordinate {number!r} is not a number")
    longitude, latitude = position
    if not (-180 <= longitude <= 180 and -90 <= latitude <= 90):
        fail(f"feature {index}: position {position} out of range")


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        fail(f"duplicate keys in {keys}")
    return dict(pairs)


def read_geojson(path):
    with open(path, "rb") as stream:
        raw = stream.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        fail("RFC 7946 forbids a byte order mark")
    collection = json.loads(
        raw.decode("utf-8"), parse_constant=reject_constant, object_pairs_hook=unique_keys
    )
    if not isinstance(collection, dict) or collection.get("type") != "FeatureCollection":
        fail("not a FeatureCollection")
    features = collection.get("features")
    if not isinstance(features, list):
        fail("features is not a list")
    print("collection\t" + ",".join(sorted(collection.keys())) + f"\t{len(features)}")
    for index, feature in enumerate(features):
        if not isinstance(feature, dict) or feature.get("type") != "Feature":
            fail(f"feature {index} is not a Feature")
        if "geometry" not in feature or not isinstance(feature.get("properties"), dict):
            fail(f"feature {index} lacks geometry or properties")
        geometry = feature["geometry"]
        if geometry is None:
            print(f"geometry\t{index}\tnull")
        else:
            if geometry.get("type") != "Point":
                fail(f"feature {index}: geometry is not a Point")
            check_position(geometry.get("coordinates"), index)
            longitude, latitude = geometry["coordinates"]
            print(f"geometry\t{index}\tpoint\t{longitude!r}\t{latitude!r}")
        for key, value in feature["properties"].items():
            kind, text = value_fields(value)
            print(f"property\t{index}\t{hex_text(key)}\t{kind}\t{text}")


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "xlsx":
        read_xlsx(path)
    elif kind == "geojson":
        read_geojson(path)
    else:
        fail(f"unknown kind {kind}")


if __name__ == "__main__":
    main()
