/*
 * Measures UTF-8 text in terminal columns. DecodeAt reads one code point, or takes a lone
 * malformed byte as U+FFFD. ColumnsOf maps a code point to 0, 1 or 2 columns. DisplayWidth sums
 * these widths, and FitToColumns stops before the first character that would pass the limit.
 */
#include "common/display_width.h"

namespace tovanel {
namespace {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes taken; a malformed byte is taken alone
};

// A sequence cut off by the end of the text, or holding a byte outside 0x80-0xBF, yields U+FFFD of
// length 1, so the scan resumes at the very next byte. For example, E3 81 alone gives U+FFFD for
// E3, then U+FFFD for 0x81, whose lead falls in the 0x80 branch.
CodePoint DecodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t value = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0x80) {
    // Lone continuation bytes and the lead bytes 0xC0 and 0xC1 end up here.
    return {0xFFFD, 1};
  }
  if (at + length > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {value, length};
}

bool Within(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

int ColumnsOf(char32_t c) {
  // C0 controls, DEL and C1 controls take no column.
  if (c < 0x20 || Within(c, 0x7F, 0x9F)) return 0;
  if (Within(c, 0x0300, 0x036F) || Within(c, 0x200B, 0x200F) || Within(c, 0x3099, 0x309A) ||
      Within(c, 0xFE00, 0xFE0F) || Within(c, 0xFE20, 0xFE2F))
    return 0;
  if (Within(c, 0x1100, 0x115F) || c == 0x2329 || c == 0x232A || Within(c, 0x2E80, 0x303E) ||
      Within(c, 0x3040, 0xA4CF) || Within(c, 0xAC00, 0xD7A3) || Within(c, 0xF900, 0xFAFF) ||
      Within(c, 0xFE10, 0xFE19) || Within(c, 0xFE30, 0xFE6F) || Within(c, 0xFF00, 0xFF60) ||
      Within(c, 0xFFE0, 0xFFE6) || Within(c, 0x1F300, 0x1F64F) || Within(c, 0x1F900, 0x1F9FF) ||
      Within(c, 0x20000, 0x2FFFD) || Within(c, 0x30000, 0x3FFFD))
    return 2;
  return 1;
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const CodePoint c = DecodeAt(utf8, at);
    width += ColumnsOf(c.value);
    at += c.length;
  }
  return width;
}

std::string FitToColumns(std::string_view utf8, int columns) {
  int width = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const CodePoint c = DecodeAt(utf8, at);
    const int next = width + ColumnsOf(c.value);
    // With columns 3, "ab" then a wide character gives next 4, so the cut falls after "ab". A
    // zero-width mark right after the last fitting character keeps next equal to width and is
    // kept.
    if (next > columns) break;
    width = next;
    at += c.length;
  }
  return std::string(utf8.substr(0, at));
}

}  // namespace tovanel
