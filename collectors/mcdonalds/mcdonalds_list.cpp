/*
 * Builds the prefecture's list page address and reads its lines: ReadStoreCount finds the
 * announced count in an "<h4" heading, and StoreLinkCode cuts a store code from each map link
 * line. FindText positions are 1-based with 0 for none, so each cut takes the position minus one.
 */
#include "collectors/mcdonalds/mcdonalds_list.h"

#include "common/text.h"

namespace tovanel::mcdonalds {
namespace {

bool StaysUnencoded(unsigned char byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
      (byte >= '0' && byte <= '9')) {
    return true;
  }
  return std::string_view("!$'()*-._@").find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string EncodeListQuery(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string encoded;
  // Each byte becomes at most three characters, so one reservation covers the whole result.
  encoded.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (StaysUnencoded(byte)) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      // High nibble first, then low: byte 0xE6 gives "%e6".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string ListPageAddress(std::string_view siteBase, std::string_view prefectureName) {
  return std::string(siteBase) + "/list?q=" + EncodeListQuery(ToUtf8(prefectureName));
}

int ReadStoreCount(const PageLines& lines, const StopRequested& stopRequested) {
  static const std::string kCountUnit = FromUtf8("件");
  for (const std::string_view line : lines) {
    if (FirstThreeBytesAre(line, "<h4")) {
      const std::string heading = CleanText(line);
      const std::size_t unit = FindText(heading, kCountUnit);
      if (unit != 0) {
        // For the heading "1,234件" the unit is at 6, so the first five bytes "1,234" lose their
        // comma and read as 1234.
        return ReadDecimal(TrimBlanks(ReplaceAll(heading.substr(0, unit - 1), ",", "")));
      }
    }
    if (stopRequested()) break;
  }
  return 0;
}

std::optional<std::string> StoreLinkCode(std::string_view line) {
  if (!FirstThreeBytesAre(line, "<a ") || !Contains(line, "/map/")) return std::nullopt;
  const std::string link = FromUtf8(TrimBlanks(line));
  const std::size_t slash = FindText(link, "/");
  if (slash == 0) return std::nullopt;
  const std::string_view address = std::string_view(link).substr(slash - 1);
  const std::size_t quote = FindText(address, "\"");
  if (quote == 0) return std::nullopt;
  // For <a href="/map/12345"> the cut starts at the first slash, ends before the quote at 11 and
  // leaves "12345".
  return ReplaceAll(address.substr(0, quote - 1), "/map/", "");
}

}  // namespace tovanel::mcdonalds
