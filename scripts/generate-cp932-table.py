#!/usr/bin/env python3
"""Writes common/cp932_table.inc: code page 932 in both directions, read off glibc's "CP932"
converter through iconv(3), so that the program converts as it always has on Linux without
iconv at run time.

Python's own cp932 codec is not used: it differs from glibc's in more than a thousand places
(glibc writes U+00A5, U+2014 and U+203E, which Python's lacks, and the IBM extensions' codes
0xFA-0xFC where Python's writes their NEC-selected copies; 0x80, 0xA0 and 0xFD-0xFF are no
characters to glibc). Run on Linux with glibc; --check FILE compares instead of writing and fails
when the file is not what the converter gives.
"""
import argparse
import ctypes
import errno
import os
import struct
import sys

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                      "cp932_table.inc")
NONE = 0xFFFF  # no code, no character: neither direction has this value


class Converter:
    """One iconv(3) descriptor of the C library, reset before every conversion."""

    def __init__(self, to_code, from_code):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [
            ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)] * 2
        self.handle = self.libc.iconv_open(to_code.encode(), from_code.encode())
        if self.handle is None or self.handle == ctypes.c_void_p(-1).value:
            sys.exit(f"iconv cannot convert from {from_code} to {to_code}")

    def convert(self, data):
        """(bytes written, bytes of data read, errno or 0) of one call on the whole data."""
        self.libc.iconv(self.handle, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(source))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_char_p(ctypes.addressof(target))
        out_left = ctypes.c_size_t(len(target))
        ctypes.set_errno(0)
        rc = self.libc.iconv(self.handle, ctypes.byref(in_ptr), ctypes.byref(in_left),
                             ctypes.byref(out_ptr), ctypes.byref(out_left))
        error = ctypes.get_errno() if rc == ctypes.c_size_t(-1).value else 0
        return target.raw[:len(target) - out_left.value], len(data) - in_left.value, error


def encode_table():
    """Code of every BMP code point: below 0x100 one byte, else lead << 8 | trail; NONE when
    the code page lacks it."""
    converter = Converter("CP932", "UTF-32LE")
    table = [NONE] * 0x10000
    for code_point in range(0x10000):
        if 0xD800 <= code_point <= 0xDFFF:
            continue
        out, _, error = converter.convert(struct.pack("<I", code_point))
        if error == errno.EILSEQ:
            continue
        if error or len(out) not in (1, 2) or (len(out) == 2 and out[0] == 0):
            sys.exit(f"unexpected encoding of U+{code_point:04X}: {out!r}, errno {error}")
        table[code_point] = out[0] if len(out) == 1 else out[0] << 8 | out[1]
    return table


def decoded_code_point(converter, data):
    """The one BMP character that the whole data decodes to, None when it is not a character,
    "incomplete" when the data is the start of one."""
    out, read, error = converter.convert(data)
    if error == errno.EILSEQ and not out:
        return None
    if error == errno.EINVAL and not out:
        return "incomplete"
    if error or read != len(data) or len(out) != 4:
        sys.exit(f"unexpected decoding of {data!r}: {out!r}, errno {error}")
    code_point = struct.unpack("<I", out)[0]
    if code_point >= NONE:
        sys.exit(f"{data!r} decodes to U+{code_point:04X}, beyond the table's range")
    return code_point


def decode_tables():
    """Code point of each byte alone, the lead bytes, and the code point of each lead and
    trail byte pair (NONE where the pair is no character)."""
    converter = Converter("UTF-32LE", "CP932")
    single = [NONE] * 256
    leads = []
    for byte in range(256):
        decoded = decoded_code_point(converter, bytes([byte]))
        if decoded == "incomplete":
            leads.append(byte)
        elif decoded is not None:
            single[byte] = decoded
    pairs = {}
    for lead in leads:
        for trail in range(256):
            decoded = decoded_code_point(converter, bytes([lead, trail]))
            if decoded == "incomplete":
                sys.exit(f"{bytes([lead, trail])!r} is not a whole character")
            pairs[lead, trail] = NONE if decoded is None else decoded
    return single, leads, pairs


def array(kind, name, size, values, width):
    """A C++ array definition, twelve or sixteen values a line."""
    per_line = 12 if width == 4 else 16
    lines = [f"constexpr {kind} {name}[{size}] = {{"]
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        lines.append("    " + ", ".join(f"0x{value:0{width}X}" for value in chunk) + ",")
    lines.append("};")
    return "\n".join(lines)


def generate():
    encode = encode_table()
    single, leads, pairs = decode_tables()

    # Pages of 256 code points; page 0 has no character and stands for every empty block.
    empty = [NONE] * 256
    pages = [empty]
    page_of = []
    for high in range(256):
        page = encode[high * 256:(high + 1) * 256]
        if page == empty:
            page_of.append(0)
        else:
            page_of.append(len(pages))
            pages.append(page)
    if len(pages) > 256:
        sys.exit("too many pages for one byte of index")

    valid_trails = [trail for (_, trail), code_point in pairs.items() if code_point != NONE]
    trail_first, trail_last = min(valid_trails), max(valid_trails)
    lead_row = [0] * 256
    rows = []
    for row, lead in enumerate(leads):
        lead_row[lead] = row + 1
        rows += [pairs[lead, trail] for trail in range(trail_first, trail_last + 1)]

    parts = [
        "// Code page 932 as glibc's \"CP932\" converter has it, in both directions. Generated by",
        "// scripts/generate-cp932-table.py from the converter itself; do not edit.",
        "",
        "// No code (encoding) and no character (decoding).",
        "constexpr std::uint16_t kNone = 0xFFFF;",
        "",
        "// Encoding: the high byte of a BMP code point picks a page of kEncodePages, the low byte",
        "// the entry in it: below 0x100 one byte, else lead << 8 | trail. Page 0 is empty.",
        array("std::uint8_t", "kEncodePageOf", 256, page_of, 2),
        array("std::uint16_t", "kEncodePages", f"{len(pages)} * 256", sum(pages, []), 4),
        "",
        "// Decoding: the code point of a byte alone; kNone when it is a lead byte or no character.",
        array("std::uint16_t", "kByteCodePoints", 256, single, 4),
        "",
        "// Row of a lead byte in kPairCodePoints, counted from 1; 0 for any other byte. A lead byte",
        "// at the end of the text is no character.",
        array("std::uint8_t", "kLeadRow", 256, lead_row, 2),
        "",
        "// Code point of a lead byte followed by a trail byte; kNone when the pair is no character,",
        "// and so is any pair whose trail byte lies outside kTrailFirst-kTrailLast.",
        f"constexpr unsigned kTrailFirst = 0x{trail_first:02X};",
        f"constexpr unsigned kTrailLast = 0x{trail_last:02X};",
        array("std::uint16_t", "kPairCodePoints",
              f"{len(leads)} * (kTrailLast - kTrailFirst + 1)", rows, 4),
    ]
    return "\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", metavar="FILE",
                        help="compare FILE with the table instead of writing it")
    parser.add_argument("output", nargs="?", default=OUTPUT, help="where to write the table")
    args = parser.parse_args()
    text = generate()
    if args.check:
        with open(args.check, encoding="utf-8") as file:
            if file.read() != text:
                sys.exit(f"{args.check} differs from what iconv's CP932 gives: run "
                         f"{os.path.basename(__file__)} to write it again")
        return
    with open(args.output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
