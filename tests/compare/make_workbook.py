#!/usr/bin/env python3
"""Writes a store list workbook for the comparison tests.

    make_workbook.py openpyxl|shared ROWS.csv OUT.xlsx [FACTS.csv]

ROWS.csv and FACTS.csv are UTF-8 CSV files; ROWS becomes the first sheet, FACTS the sheet
"取得情報" (two columns, 項目 and 値).

openpyxl: the workbook as openpyxl saves it.
shared:   the parts written by hand the way a Japanese spreadsheet program saves them: every text
          in sharedStrings.xml, a name split into formatted runs (<r>), a reading (<rPh>) after
          each text, an x: namespace prefix on the sheet's elements; then loaded with openpyxl to
          make sure the file is a valid workbook.
"""
import csv
import sys
import zipfile
from xml.sax.saxutils import escape

import openpyxl

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
SHEET_TYPE = REL + "/worksheet"
STRINGS_TYPE = REL + "/sharedStrings"


def read_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def with_openpyxl(sheets, out_path):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, rows in sheets:
        sheet = book.create_sheet(name)
        for row in rows:
            sheet.append(row)
    book.save(out_path)


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def shared_item(text):
    # Texts of two or more characters are split into two runs; a reading follows every text.
    if len(text) >= 2:
        half = len(text) // 2
        body = (f'<r><t xml:space="preserve">{escape(text[:half])}</t></r>'
                f'<r><rPr><b/></rPr><t xml:space="preserve">{escape(text[half:])}</t></r>')
    else:
        body = f'<t xml:space="preserve">{escape(text)}</t>'
    return f'<si>{body}<rPh sb="0" eb="1"><t>ヨミ</t></rPh><phoneticPr fontId="1"/></si>'


def by_hand(sheets, out_path):
    strings, index_of = [], {}

    def string_index(text):
        if text not in index_of:
            index_of[text] = len(strings)
            strings.append(text)
        return index_of[text]

    sheet_parts = []
    for _, rows in sheets:
        xml_rows = []
        for r, row in enumerate(rows, start=1):
            cells = "".join(
                f'<x:c r="{column_name(c)}{r}" t="s"><x:v>{string_index(value)}</x:v></x:c>'
                for c, value in enumerate(row) if value != "")
            xml_rows.append(f'<x:row r="{r}">{cells}</x:row>')
        sheet_parts.append(f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                           f'<x:worksheet xmlns:x="{MAIN}"><x:sheetData>{"".join(xml_rows)}'
                           f'</x:sheetData></x:worksheet>')

    sheet_entries = "".join(f'<sheet name="{escape(name)}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
                            for i, (name, _) in enumerate(sheets))
    rels = "".join(f'<Relationship Id="rId{i + 1}" Type="{SHEET_TYPE}" '
                   f'Target="/xl/worksheets/sheet{i + 1}.xml"/>' for i in range(len(sheets)))
    rels += f'<Relationship Id="rId{len(sheets) + 1}" Type="{STRINGS_TYPE}" ' \
            f'Target="sharedStrings.xml"/>'
    overrides = "".join(
        f'<Override PartName="/xl/worksheets/sheet{i + 1}.xml" ContentType="application/'
        f'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        for i in range(len(sheets)))
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" '
            'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            f'{overrides}</Types>',
        "_rels/.rels":
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
            f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>',
        "xl/workbook.xml":
            f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{REL}">'
            f'<sheets>{sheet_entries}</sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">{rels}'
            '</Relationships>',
        "xl/sharedStrings.xml":
            f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}" count="{len(strings)}" '
            f'uniqueCount="{len(strings)}">{"".join(shared_item(s) for s in strings)}</sst>',
    }
    for i, xml in enumerate(sheet_parts):
        parts[f"xl/worksheets/sheet{i + 1}.xml"] = xml
    with zipfile.ZipFile(out_path, "w", zipfile.ZIP_DEFLATED) as book:
        for name, xml in parts.items():
            book.writestr(name, xml.encode("utf-8"))
    openpyxl.load_workbook(out_path)  # raises when the parts do not make a workbook


def main():
    writer, rows_path, out_path = sys.argv[1], sys.argv[2], sys.argv[3]
    sheets = [("店舗一覧", read_rows(rows_path))]
    if len(sys.argv) > 4:
        sheets.append(("取得情報", read_rows(sys.argv[4])))
    (with_openpyxl if writer == "openpyxl" else by_hand)(sheets, out_path)


if __name__ == "__main__":
    main()
