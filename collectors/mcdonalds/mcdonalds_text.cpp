/*
 * Small tests and conversions on page lines; FindText gives 1-based positions with 0 for none,
 * which Contains relies on.
 */
#include "collectors/mcdonalds/mcdonalds_text.h"

#include <charconv>

#include "common/text.h"

namespace tovanel::mcdonalds {

std::string_view TrimmedBytes(std::string_view line, std::size_t from, std::size_t to) {
  return BytesAt(TrimmedView(line), from, to);
}

bool FirstThreeBytesAre(std::string_view line, std::string_view marker) {
  return TrimmedBytes(line, 1, 3) == marker;
}

bool Contains(std::string_view line, std::string_view part) {
  return FindText(line, part) != 0;
}

std::string CleanText(std::string_view line) {
  return TrimBlanks(StripTags(FromUtf8(TrimBlanks(line))));
}

int ReadDecimal(std::string_view text) {
  // from_chars takes no leading "+", so it is dropped here, and "+-5" is refused rather than read
  // as -5.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "12a" and values outside int both give 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace tovanel::mcdonalds
