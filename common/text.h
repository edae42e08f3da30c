// Unicommon: the text rules every collector cuts pages with.
//
// Engine text is a counted byte string in Shift_JIS (code page 932). Positions count bytes from 1;
// searches only match where a character begins, so the trail byte of a double-byte character never
// starts a match.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"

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
// The same without a copy, for long lines tested many times. Inline: the cuts call it per item.
inline std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// 1-based position of the leftmost occurrence of part that begins on a character boundary, or 0.
// Letter case matters; an empty text or part gives 0.
std::size_t FindText(std::string_view text, std::string_view part);

// Every non-overlapping occurrence of old replaced by replacement; ASCII letters match regardless
// of case, the output keeps the text's own bytes. An empty old changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view old, std::string_view replacement);

// Where an item of a line begins. An ItemReader made at a mark cuts the same items from there
// on as the reader that gave the mark.
struct ItemMark {
  std::size_t pos = 0;
  bool trailingEmpty = false;  // the line ended in a comma: one empty item is still to come
};

// The comma-separated items of one line, one at a time and without storing them: double-quote
// quoting, no blank skipping.
//   - A quoted item holds the bytes after its opening quote up to the next double quote that is
//     not doubled; a doubled quote stands for one. Without a closing quote it holds the rest of
//     the line (less a final double quote, the only closing quote such an item can end in).
//   - Any other item holds every byte up to the next comma or the end of the line.
//   - A comma as the line's last byte adds one empty item; an empty line has none.
class ItemReader {
 public:
  explicit ItemReader(std::string_view line, ItemMark from = {}) : line_(line), mark_(from) {}

  // The next item, or nothing after the last one. The view points into the line, except for a
  // quoted item with doubled quotes: its text is kept by the reader until the next call.
  std::optional<std::string_view> Next();

  // Where the next item begins.
  ItemMark Mark() const { return mark_; }
  // Whether the last item came from the reader's own copy rather than the line.
  bool LastWasCopied() const { return lastCopied_; }

 private:
  std::string_view QuotedItem();

  std::string_view line_;
  ItemMark mark_;
  std::string unquoted_;
  bool lastCopied_ = false;
};

// Every item of the line as views into it (see ItemReader). A quoted item with doubled quotes is
// unescaped in place, inside the bytes it came from, so keep the line alive and do not read it as
// text afterwards. Costs one view per item: long lines are better walked with an ItemReader.
std::vector<std::string_view> SplitItems(std::string& line);
std::vector<std::string_view> SplitItems(std::string&& line) = delete;

// How ItemValue gives the value: as written, or as a yes/no mark.
enum class ValueAs {
  Text,
  Mark,  // a non-empty value becomes "〇" when it is exactly "1" and "×" otherwise
};

// The value after the first ":" of an item, double quotes removed and trimmed; "null" is empty.
std::string ItemValue(std::string_view item, ValueAs form = ValueAs::Text);

// The text with every tag "<[^>]*>" removed; entities and line breaks stay.
std::string StripTags(std::string_view text);

// Full-width space, "－", "―" and the digits "０"-"９" folded to their one-byte forms.
std::string NormalizeWidth(std::string_view text);

// Bytes from..to (1-based, inclusive) of text, shorter or empty where the text ends early.
std::string_view BytesAt(std::string_view text, std::size_t from, std::size_t to);

// The text as one segment of a URL path: every byte but the unreserved ones (letters, digits,
// "-", ".", "_", "~") as "%XX", and "." or ".." wholly encoded, so that a store code can never
// reach another resource.
std::string EncodePathSegment(std::string_view text);

}  // namespace tovanel
