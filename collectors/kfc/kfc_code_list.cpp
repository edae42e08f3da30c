/*
 * Picks one prefecture's store codes out of the list text. When an item's address begins with the
 * prefecture name, the reader goes back kCodeOffset items to read that store's code. It returns
 * there through a small ring of saved reader marks. Addresses and codes share one rule: keep the
 * bytes after the first colon, without blanks or quotes.
 */
#include "collectors/kfc/kfc_code_list.h"

#include <array>

#include "common/lines.h"
#include "common/text.h"

namespace tovanel::kfc {
namespace {

// Every byte after the first ":" with blanks and then double quotes removed, or nothing.
std::optional<std::string> ValueAfterColon(std::string_view text) {
  // FindText gives 0 when there is no colon. Otherwise it gives a position one past the match
  // start, so substr(colon) begins just after the colon.
  const std::size_t colon = FindText(text, ":");
  if (colon == 0) return std::nullopt;
  return ReplaceAll(ReplaceAll(text.substr(colon), " ", ""), "\"", "");
}

}  // namespace

std::string ReadCodeListText(const std::filesystem::path& listFile) {
  return ReadConvertedFirstLine(listFile);
}

std::optional<std::string> ListItemAddress(std::string_view item) {
  const std::string_view trimmed = TrimmedView(item);
  if (BytesAt(trimmed, 2, 5) != "addr") return std::nullopt;
  return ValueAfterColon(trimmed);
}

bool AddressInPrefecture(std::string_view address, std::string_view prefectureName) {
  return !prefectureName.empty() && address.starts_with(prefectureName);
}

std::optional<std::string> ListItemCode(std::string_view item) {
  const std::string_view trimmed = TrimmedView(item);
  const std::size_t key = FindText(trimmed, "key");
  if (key == 0) return std::nullopt;
  // key - 1 turns that one-based position back into the index of "k", so the colon searched for is
  // the one after the key.
  return ValueAfterColon(trimmed.substr(key - 1));
}

std::vector<std::string> PickStoreCodes(std::string_view listText, std::string_view prefectureName,
                                        const StopRequested& stopRequested) {
  std::vector<std::string> codes;
  // Marks of the last items, so that the code item is read again without keeping every item.
  std::array<ItemMark, kCodeOffset + 1> recent;
  ItemReader reader(listText);
  for (std::size_t i = 0;; ++i) {
    // With 9 slots, slot (i - 8) % 9 equals (i + 1) % 9, the next slot to be overwritten. So at
    // item 10, slot 2 still holds item 2's mark.
    recent[i % recent.size()] = reader.Mark();
    const std::optional<std::string_view> item = reader.Next();
    if (!item) break;
    const std::optional<std::string> address = ListItemAddress(*item);
    // The i >= kCodeOffset check stops an address among the first 8 items from reaching back
    // before the list's start.
    if (address && i >= kCodeOffset && AddressInPrefecture(*address, prefectureName)) {
      const ItemMark codeMark = recent[(i - kCodeOffset) % recent.size()];
      if (std::optional<std::string> code = ListItemCode(*ItemReader(listText, codeMark).Next())) {
        codes.push_back(std::move(*code));
      }
    }
    if (stopRequested()) break;
  }
  return codes;
}

}  // namespace tovanel::kfc
