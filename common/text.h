// Unicommon: the text rules every collector cuts pages with.
//
// Engine text is a counted byte string in Shift_JIS (code page 932). Positions count bytes from 1;
// searches only match where a character begins, so the trail byte of a double-byte character never
// starts a match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovanel {

// Yes/no marks: "〇" and "×" in Shift_JIS.
inline constexpr std::string_view kMarkYes = "\x81\x5a";
inline constexpr std::string_view kMarkNo = "\x81\x7e";

// True for a byte that opens a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The text without the bytes 0x00-0x20 at either end; a full-width space stays.
std::string TrimBlanks(std::string_view text);
// The same without a copy, for long lines tested many times.
std::string_view TrimmedView(std::string_view text);

// 1-based position of the leftmost occurrence of part that begins on a character boundary, or 0.
// Letter case matters; an empty text or part gives 0.
std::size_t FindText(std::string_view text, std::string_view part);

// Every non-overlapping occurrence of old replaced by replacement; ASCII letters match regardless
// of case, the output keeps the text's own bytes. An empty old changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view old, std::string_view replacement);

// UTF-8 text re-encoded as Shift_JIS. A malformed sequence makes the whole result empty; a
// character that code page 932 lacks (a valid four-byte sequence too) becomes "?".
std::string FromUtf8(std::string_view text);

// Comma-separated items of one line with double-quote quoting and no blank skipping.
std::vector<std::string> SplitItems(std::string_view line);

// The value after the first ":" of an item, double quotes removed and trimmed; "null" is empty.
// With asMark a non-empty value becomes "〇" when it is exactly "1" and "×" otherwise.
std::string ItemValue(std::string_view item, bool asMark);

// The text with every tag "<[^>]*>" removed; entities and line breaks stay.
std::string StripTags(std::string_view text);

// Full-width space, "－", "―" and the digits "０"-"９" folded to their one-byte forms.
std::string NormalizeWidth(std::string_view text);

// Shift_JIS bytes of a UTF-8 literal of the program's own texts (the same encoder as FromUtf8).
std::string Sjis(std::string_view utf8);

// UTF-8 for the window and the terminal; bytes that are not Shift_JIS come out as U+FFFD.
std::string ToUtf8(std::string_view sjis);

// Bytes from..to (1-based, inclusive) of text, shorter or empty where the text ends early.
std::string_view BytesAt(std::string_view text, std::size_t from, std::size_t to);

}  // namespace tovanel
