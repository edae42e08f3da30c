#!/usr/bin/env python3
"""Writes hostile files for `tovanel-cli --diff` and prints the table of cases.

    hostile_files.py FOLDER HEADER ROW

Each line of the table, tab-separated:
    name  earlier  newer  max_megabytes  exit  message  limit
earlier and newer are paths ("-" for max_megabytes: the setting is not written); message is a
part of what standard error must hold; limit says what the case tries. HEADER and ROW are a
MOS Burger header and store row, their values joined with ",", as the program's own column list
gives them.
"""
import os
import sys
import zipfile

HEADER = []
ROW = []
MB = 1024 * 1024

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"


def csv_text(rows):
    return "".join(",".join(row) + "\r\n" for row in rows)


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def header_row_xml():
    cells = "".join(f'<c r="{column_name(i)}1" t="inlineStr"><is><t>{t}</t></is></c>'
                    for i, t in enumerate(HEADER))
    return f'<row r="1">{cells}</row>'


def sheet_xml(rows_xml, doctype=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>{doctype}<worksheet xmlns="{MAIN}">'
            f"<sheetData>{header_row_xml()}{rows_xml}</sheetData></worksheet>")


def write_workbook(path, sheet, shared=None, sheet_chunks=None):
    """A one-sheet workbook; sheet_chunks streams a large sheet part instead of sheet."""
    workbook = (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{REL}">'
                '<sheets><sheet name="一覧" sheetId="1" r:id="rId1"/></sheets></workbook>')
    rels = (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
            f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
            "</Relationships>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        if shared is not None:
            items = "".join(f"<si><t>{text}</t></si>" for text in shared)
            z.writestr("xl/sharedStrings.xml",
                       f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}">{items}</sst>')
        if sheet_chunks is None:
            z.writestr("xl/worksheets/sheet1.xml", sheet)
        else:
            with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as part:
                for chunk in sheet_chunks:
                    part.write(chunk.encode())


def bomb_chunks(total):
    yield sheet_xml("").split("</sheetData>")[0]
    filler = " " * MB
    for _ in range(total // MB):
        yield filler
    yield "</sheetData></worksheet>"


def main():
    global HEADER, ROW
    folder = sys.argv[1]
    HEADER = sys.argv[2].split(",")
    ROW = sys.argv[3].split(",")
    os.makedirs(folder, exist_ok=True)

    def path(name):
        return os.path.join(folder, name)

    def write(name, data):
        with open(path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path(name)

    newer = write("newer.csv", "\ufeff" + csv_text([HEADER, ROW]))
    cases = []

    def case(name, earlier, exit_code, message, limit, megabytes="-"):
        cases.append([name, earlier, newer, str(megabytes), str(exit_code), message, limit])

    cell = '<c r="{}" t="inlineStr"><is><t>x</t></is></c>'
    case("column that wraps", write_workbook_file(path, "wrap.xlsx",
         sheet_xml('<row r="2">' + cell.format("GKGWBYLWRXTLPP2") + "</row>")),
         2, "列の上限 XFD", "column <= XFD")
    case("column after XFD", write_workbook_file(path, "xfe.xlsx",
         sheet_xml('<row r="2">' + cell.format("XFE2") + "</row>")),
         2, "列の上限 XFD", "column <= XFD")
    case("cells without reference past XFD", write_workbook_file(path, "norefs.xlsx",
         sheet_xml('<row r="2">' + "<c><v>1</v></c>" * 16385 + "</row>")),
         2, "列の上限 XFD", "column <= XFD")
    case("last row and column", write_workbook_file(path, "corner.xlsx",
         sheet_xml('<row r="2">' + cell.format("A2").replace(">x<", ">1002<") + "</row>"
                   '<row r="1048576">' + cell.format("XFD1048576") + "</row>")),
         0, "比較: ", "row 1,048,576 and column XFD are allowed")
    case("row after the last", write_workbook_file(path, "row.xlsx",
         sheet_xml('<row r="1048577">' + cell.format("A1048577") + "</row>")),
         2, "行番号が上限 1,048,576", "row <= 1,048,576")
    case("row of nine digits", write_workbook_file(path, "row9.xlsx",
         sheet_xml('<row r="999999999"><c><v>1</v></c></row>')),
         2, "行番号が上限 1,048,576", "row <= 1,048,576")
    case("row of thirty digits", write_workbook_file(path, "row30.xlsx",
         sheet_xml('<row r="' + "9" * 30 + '"><c><v>1</v></c></row>')),
         2, "行番号が上限 1,048,576", "row <= 1,048,576")
    case("cell reference of a row after the last", write_workbook_file(path, "cellrow.xlsx",
         sheet_xml('<row r="2">' + cell.format("A99999999") + "</row>")),
         2, "行の上限", "row <= 1,048,576")
    case("ten million cells", write_workbook_file(path, "cells.xlsx",
         sheet_xml("".join(f'<row r="{r}">' + cell.format(f"XFD{r}") + "</row>"
                           for r in range(2, 700)))),
         2, "セルの数が上限 10,000,000", "cells <= 10 million")
    one_mib = "あ" * (MB // 3)
    case("one large shared string used 1,008 times", write_workbook_file(path, "shared.xlsx",
         sheet_xml("".join(f'<row r="{r}"><c r="B{r}" t="s"><v>0</v></c></row>'
                           for r in range(2, 1010))), shared=[one_mib]),
         2, "セルの文字の合計が上限 200 MB", "kept text <= [Compare] MaxMegabytes")
    case("shared string uses under a lower setting", write_workbook_file(path, "shared4.xlsx",
         sheet_xml("".join(f'<row r="{r}"><c r="B{r}" t="s"><v>0</v></c></row>'
                           for r in range(2, 62))), shared=["x" * 100000]),
         2, "セルの文字の合計が上限 4 MB", "kept text <= [Compare] MaxMegabytes", 4)
    bomb = path("bomb.xlsx")
    write_workbook(bomb, None, sheet_chunks=bomb_chunks(220 * MB))
    case("zip bomb", bomb, 2, "展開後の大きさが上限 200 MB",
         "inflated part <= [Compare] MaxMegabytes")
    case("entity bomb", write_workbook_file(path, "entities.xlsx", sheet_xml(
         '<row r="2"><c r="A2" t="inlineStr"><is><t>&e;</t></is></c></row>',
         '<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY e "&a;&a;&a;&a;">]>')),
         2, "壊れています", "no document type declaration")

    sparse = path("sparse.csv")
    with open(sparse, "wb") as f:
        f.truncate(20 * 1024 * MB)
    case("sparse 20 GB CSV", sparse, 2, "ファイルの大きさが上限 200 MB",
         "file size <= [Compare] MaxMegabytes")
    case("CSV over the setting", write("big.csv", "\ufeff" + csv_text([HEADER]) +
         csv_text([ROW] * 80000)), 2, "ファイルの大きさが上限 4 MB",
         "file size <= [Compare] MaxMegabytes", 4)
    case("CSV line of 2 MiB", write("line.csv", "\ufeff" + csv_text([HEADER]) +
         "1002," + "x," * MB + "\r\n"), 2, "1行が上限 1,048,576 バイト", "line <= 1 MiB")
    case("CSV line of commas", write("commas.csv", "\ufeff" + csv_text([HEADER]) +
         "," * (2 * MB) + "\r\n"), 2, "1行が上限 1,048,576 バイト", "line <= 1 MiB")
    case("CSV value of 200 KiB", write("field.csv", "\ufeff" + csv_text([HEADER]) +
         '1002,"' + "y" * 200 * 1024 + '"\r\n'), 2, "1つの値が上限 131,072 バイト",
         "value <= 128 KiB")
    case("CSV unclosed quote", write("quote.csv", "\ufeff" + csv_text([HEADER]) +
         '1002,"' + "z\r\n" * MB), 2, "1つの値が上限", "a quoted value that never closes")
    case("CSV of ten million values", write("values.csv", "\ufeff" + csv_text([HEADER]) +
         ("," * 999 + "\n") * 10020), 2, "値の数が上限 10,000,000", "values <= 10 million")

    facts = (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData>'
             + "".join(f'<row r="{i + 1}"><c r="A{i + 1}" t="inlineStr"><is><t>{k}</t></is></c>'
                       f'<c r="B{i + 1}" t="inlineStr"><is><t>{v}</t></is></c></row>'
                       for i, (k, v) in enumerate([("終了", "9" * 40 + "/1/1"),
                                                   ("開始", "2024/" + "9" * 40 + "/1"),
                                                   ("書き込んだ行", "9" * 40),
                                                   ("予定の店舗数", "9" * 40)]))
             + "</sheetData></worksheet>")
    case("long digit runs in the run facts", write_facts_workbook(path("facts.xlsx"), facts),
         0, "比較: ", "numbers parse without overflow")

    os.mkfifo(path("fifo"))
    os.mkdir(path("folder.csv"))
    case("device", "/dev/zero", 2, "はデバイスです", "only regular files")
    case("folder", path("folder.csv"), 2, "はフォルダです", "only regular files")
    case("FIFO", path("fifo"), 2, "は通常のファイルではありません", "only regular files")
    case("missing", path("missing.csv"), 2, "が見つかりません", "only regular files")

    for row in cases:
        print("\t".join(row))


def write_workbook_file(path, name, sheet, shared=None):
    write_workbook(path(name), sheet, shared)
    return path(name)


def write_facts_workbook(out, facts):
    workbook = (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{REL}">'
                '<sheets><sheet name="一覧" sheetId="1" r:id="rId1"/>'
                '<sheet name="取得情報" sheetId="2" r:id="rId2"/></sheets></workbook>')
    rels = (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
            f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
            "</Relationships>")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml(
            '<row r="2"><c r="A2" t="inlineStr"><is><t>1001</t></is></c></row>'))
        z.writestr("xl/worksheets/sheet2.xml", facts)
    return out


if __name__ == "__main__":
    main()
