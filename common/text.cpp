#include "common/text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tovanel {
namespace {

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

// Whether old may occur in text at all: any match, in either letter case, begins with a byte
// that its first byte (upper-cased) can come from. One memchr rules most texts out.
bool MayOccur(std::string_view text, char upperFirst) {
  if (std::memchr(text.data(), upperFirst, text.size()) != nullptr) return true;
  if (upperFirst < 'A' || upperFirst > 'Z') return false;
  return std::memchr(text.data(), upperFirst - 'A' + 'a', text.size()) != nullptr;
}

// Whether pos begins a character: the lead bytes right before it pair off. The run of lead bytes
// that ends at pos - 1 begins a character (the byte before the run is a character of its own or
// a trail byte), and from there every lead byte takes the byte after it.
bool StartsCharacter(std::string_view text, std::size_t pos) {
  std::size_t leads = 0;
  while (leads < pos && IsLeadByte(static_cast<unsigned char>(text[pos - leads - 1]))) ++leads;
  return leads % 2 == 0;
}

// ReplaceAll for an old of one ASCII byte that is not a letter, the usual double quote: the text
// is searched with memchr and only the bytes found are tested for a character boundary. Such a
// byte is no lead byte, so the runs looked back over never overlap.
std::string ReplaceAsciiByte(std::string_view text, char old, std::string_view replacement) {
  std::string result;
  std::size_t copied = 0;
  for (std::size_t pos = 0;; ++pos) {
    const void* found = std::memchr(text.data() + pos, old, text.size() - pos);
    if (found == nullptr) break;
    pos = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (!StartsCharacter(text, pos)) continue;
    if (result.empty()) result.reserve(text.size() + replacement.size());
    result.append(text.substr(copied, pos - copied));
    result.append(replacement);
    copied = pos + 1;
  }
  if (copied == 0) return std::string(text);
  result.append(text.substr(copied));
  return result;
}

}  // namespace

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
  // Upper-casing only matters when old holds a letter that is a character of its own: any other
  // byte matches the same bytes in the text and in its upper-case copy, and character boundaries
  // do not move.
  bool caseMatters = false;
  for (std::size_t pos = 0; pos < old.size() && !caseMatters; pos += CharLength(old, pos)) {
    const char c = old[pos];
    caseMatters = CharLength(old, pos) == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  }
  // A single ASCII byte that is no letter, the usual double quote.
  if (old.size() == 1 && !caseMatters && static_cast<unsigned char>(old[0]) < 0x80) {
    return ReplaceAsciiByte(text, old[0], replacement);
  }
  // Upper-casing leaves the first byte of old as it is or makes a letter of it.
  if (!MayOccur(text, CharLength(old, 0) == 1 ? AsciiUpper(old[0]) : old[0])) {
    return std::string(text);
  }
  std::string upperText;
  std::string upperOld;
  if (caseMatters) {
    upperText = UpperAscii(text);
    upperOld = UpperAscii(old);
  }
  BoundarySearch search(caseMatters ? std::string_view(upperText) : text,
                        caseMatters ? std::string_view(upperOld) : old);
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

std::optional<std::string_view> ItemReader::Next() {
  lastCopied_ = false;
  if (mark_.trailingEmpty) {
    mark_.trailingEmpty = false;
    return line_.substr(line_.size());
  }
  const std::size_t size = line_.size();
  if (mark_.pos >= size) return std::nullopt;
  std::string_view item;
  if (line_[mark_.pos] == '"') {
    item = QuotedItem();
  } else {
    const void* comma = std::memchr(line_.data() + mark_.pos, ',', size - mark_.pos);
    const std::size_t end =
        comma == nullptr ? size
                         : static_cast<std::size_t>(static_cast<const char*>(comma) - line_.data());
    item = line_.substr(mark_.pos, end - mark_.pos);
    mark_.pos = end;
  }
  // After a quoted item the next one may begin right there, without a comma.
  if (mark_.pos < size && line_[mark_.pos] == ',') {
    ++mark_.pos;
    mark_.trailingEmpty = mark_.pos == size;
  }
  return item;
}

std::string_view ItemReader::QuotedItem() {
  const std::size_t size = line_.size();
  std::size_t scan = mark_.pos + 1;
  std::size_t quote = line_.find('"', scan);
  // The common case needs no copy: no doubled quote before the closing one, or none at all.
  if (quote == std::string_view::npos) {
    mark_.pos = size;
    return line_.substr(scan);
  }
  if (quote + 1 >= size || line_[quote + 1] != '"') {
    mark_.pos = quote + 1;
    return line_.substr(scan, quote - scan);
  }
  unquoted_.clear();
  lastCopied_ = true;
  while (true) {
    if (quote == std::string_view::npos) {
      unquoted_.append(line_.substr(scan));
      mark_.pos = size;
      // Unterminated: a final doubled quote is read as the closing one.
      if (!unquoted_.empty() && unquoted_.back() == '"') unquoted_.pop_back();
      return unquoted_;
    }
    unquoted_.append(line_.substr(scan, quote - scan));
    if (quote + 1 < size && line_[quote + 1] == '"') {
      unquoted_.push_back('"');
      scan = quote + 2;
      quote = line_.find('"', scan);
      continue;
    }
    mark_.pos = quote + 1;
    return unquoted_;
  }
}

std::vector<std::string_view> SplitItems(std::string& line) {
  std::vector<std::string_view> items;
  ItemReader reader(line);
  while (true) {
    const std::size_t itemStart = reader.Mark().pos;
    const std::optional<std::string_view> item = reader.Next();
    if (!item) break;
    if (!reader.LastWasCopied()) {
      items.push_back(*item);
      continue;
    }
    // The unescaped text is shorter than the quoted bytes it came from, which the reader has
    // already left behind: it goes back there, after the opening quote.
    char* target = line.data() + itemStart + 1;
    std::memmove(target, item->data(), item->size());
    items.emplace_back(target, item->size());
  }
  return items;
}

std::string ItemValue(std::string_view item, ValueAs form) {
  if (item.size() <= 1) return {};
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) return {};
  std::string value = ReplaceAll(item.substr(colon + 1), "\"", "");
  const std::string_view trimmed = TrimmedView(value);
  if (trimmed.size() != value.size()) {
    value.resize(static_cast<std::size_t>(trimmed.data() - value.data()) + trimmed.size());
    value.erase(0, static_cast<std::size_t>(trimmed.data() - value.data()));
  }
  if (value == "null") value.clear();
  if (form == ValueAs::Mark && !value.empty())
    value = std::string(value == "1" ? kMarkYes : kMarkNo);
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
  // The folds, by trail byte, of the double-byte characters led by 0x81 and by 0x82.
  static const std::array<std::array<char, 256>, 2> kFolds = [] {
    std::array<std::array<char, 256>, 2> folds{};
    folds[0][0x40] = ' ';
    folds[0][0x7c] = '-';
    folds[0][0x5c] = '-';
    for (int digit = 0; digit <= 9; ++digit)
      folds[1][0x4f + digit] = static_cast<char>('0' + digit);
    return folds;
  }();
  // One walk over the characters does what a replacement per fold would: every fold replaces
  // a whole character by a one-byte one, so no character boundary moves and no fold makes another.
  std::string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (CharLength(text, pos) == 1) {
      result.push_back(text[pos++]);
      continue;
    }
    const char fold = lead == 0x81 || lead == 0x82
                          ? kFolds[lead - 0x81][static_cast<unsigned char>(text[pos + 1])]
                          : '\0';
    if (fold != '\0') {
      result.push_back(fold);
    } else {
      result.append(text.substr(pos, 2));
    }
    pos += 2;
  }
  return result;
}

std::string_view BytesAt(std::string_view text, std::size_t from, std::size_t to) {
  if (from == 0 || from > text.size() || to < from) return {};
  return text.substr(from - 1, to - from + 1);
}

std::string EncodePathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." would be taken as steps through the path, so there the dots are encoded too.
  const bool onlyDots = text == "." || text == "..";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved && !onlyDots) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

}  // namespace tovanel
