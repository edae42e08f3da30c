// Unicommon: UTF-8 <-> code page 932 (Shift_JIS), the two encodings the program meets.
#pragma once

#include <string>
#include <string_view>

namespace tovanel {

// The mark at the start of a UTF-8 file that tells spreadsheets and editors its encoding.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// UTF-8 text re-encoded as Shift_JIS. A character that code page 932 lacks (a four-byte sequence
// too) becomes "?", and so does a malformed sequence: the rest of the text still converts. Any
// byte from 0x80 opens a sequence, of two bytes when its bit 0x20 is clear and of three when it
// is set; a sequence that meets a byte outside 0x80-0xBF ends before that byte, and one that runs
// past the end of the text ends there. The result is never longer than the text.
std::string FromUtf8(std::string_view text);

// Whether FromUtf8 converts the text one character at a time with nothing but its ASCII bytes
// becoming ASCII blanks, double quotes or commas: the text is well-formed UTF-8 and no other
// character converts to one of those bytes, nor to a first byte that is a letter, a digit or "_".
// Then the text's delimiters stand where the converted text's do, and cutting the text first and
// converting the pieces gives the pieces of the converted text; malformed text never qualifies.
bool KeepsAsciiStructure(std::string_view utf8);

// UTF-8 for the window and the terminal; bytes that are not Shift_JIS come out as U+FFFD.
std::string ToUtf8(std::string_view sjis);

}  // namespace tovanel
