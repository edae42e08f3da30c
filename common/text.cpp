#include "common/text.h"

#include <array>
#include <cstdint>

namespace tovanel {
namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Length in bytes of the character that starts at pos (2 for a lead byte with a byte after it).
std::size_t CharLength(std::string_view text, std::size_t pos) {
  return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// Upper-cases ASCII letters that stand as characters of their own; trail bytes stay as they are.
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (std::size_t pos = 0; pos < upper.size();) {
    const std::size_t length = CharLength(upper, pos);
    if (length == 1) upper[pos] = AsciiUpper(upper[pos]);
    pos += length;
  }
  return upper;
}

// Finds part in text at or after from, only where a character begins. Boundaries are tracked by
// walking forward once, so a long text costs linear time.
class BoundarySearch {
 public:
  BoundarySearch(std::string_view text, std::string_view part) : text_(text), part_(part) {}

  // 0-based position of the next match at or after from, or npos.
  std::size_t Next(std::size_t from) {
    while (true) {
      const std::size_t candidate = text_.find(part_, from);
      if (candidate == std::string_view::npos) return candidate;
      while (boundary_ < candidate) boundary_ += CharLength(text_, boundary_);
      if (boundary_ == candidate) return candidate;
      from = candidate + 1;
    }
  }

 private:
  std::string_view text_;
  std::string_view part_;
  std::size_t boundary_ = 0;
};

}  // namespace

std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string TrimBlanks(std::string_view text) {
  return std::string(TrimmedView(text));
}

std::size_t FindText(std::string_view text, std::string_view part) {
  if (text.empty() || part.empty()) return 0;
  const std::size_t found = BoundarySearch(text, part).Next(0);
  return found == std::string_view::npos ? 0 : found + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view old, std::string_view replacement) {
  if (old.empty() || text.empty()) return std::string(text);
  const std::string upperText = UpperAscii(text);
  const std::string upperOld = UpperAscii(old);
  BoundarySearch search(upperText, upperOld);
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t found = search.Next(0); found != std::string_view::npos;
       found = search.Next(copied)) {
    result.append(text.substr(copied, found - copied));
    result.append(replacement);
    copied = found + old.size();
  }
  result.append(text.substr(copied));
  return result;
}

std::vector<std::string> SplitItems(std::string_view line) {
  std::vector<std::string> items;
  const std::size_t size = line.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (line[pos] == '"') {
      // Quoted string: doubled quotes stand for one; without a closing quote the item is the
      // rest of the line, doubled quotes collapsed, less its last byte.
      std::string item;
      std::size_t scan = pos + 1;
      bool closed = false;
      while (scan < size) {
        if (line[scan] != '"') {
          item.push_back(line[scan++]);
        } else if (scan + 1 < size && line[scan + 1] == '"') {
          item.push_back('"');
          scan += 2;
        } else {
          closed = true;
          ++scan;
          break;
        }
      }
      if (!closed && !item.empty()) item.pop_back();
      items.push_back(std::move(item));
      pos = scan;
    } else {
      const std::size_t comma = line.find(',', pos);
      const std::size_t end = comma == std::string_view::npos ? size : comma;
      items.emplace_back(line.substr(pos, end - pos));
      pos = end;
    }
    if (pos < size && line[pos] == ',') {
      ++pos;
      if (pos == size) items.emplace_back();
    }
  }
  return items;
}

std::string ItemValue(std::string_view item, bool asMark) {
  if (item.size() <= 1) return {};
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) return {};
  std::string value = TrimBlanks(ReplaceAll(item.substr(colon + 1), "\"", ""));
  if (value == "null") value.clear();
  if (asMark && !value.empty()) value = std::string(value == "1" ? kMarkYes : kMarkNo);
  return value;
}

std::string StripTags(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '<') {
      const std::size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) break;  // no later "<" can close either
      result.append(text.substr(copied, pos - copied));
      copied = pos = close + 1;
      continue;
    }
    pos += CharLength(text, pos);
  }
  result.append(text.substr(copied));
  return result;
}

std::string NormalizeWidth(std::string_view text) {
  static const std::array<std::pair<std::string_view, std::string_view>, 13> kFolds = {{
      {"\x81\x40", " "},
      {"\x81\x7c", "-"},
      {"\x81\x5c", "-"},
      {"\x82\x50", "1"},
      {"\x82\x51", "2"},
      {"\x82\x52", "3"},
      {"\x82\x53", "4"},
      {"\x82\x54", "5"},
      {"\x82\x55", "6"},
      {"\x82\x56", "7"},
      {"\x82\x57", "8"},
      {"\x82\x58", "9"},
      {"\x82\x4f", "0"},
  }};
  std::string result(text);
  for (const auto& [from, to] : kFolds) result = ReplaceAll(result, from, to);
  return result;
}

std::string_view BytesAt(std::string_view text, std::size_t from, std::size_t to) {
  if (from == 0 || from > text.size() || to < from) return {};
  return text.substr(from - 1, to - from + 1);
}

}  // namespace tovanel
