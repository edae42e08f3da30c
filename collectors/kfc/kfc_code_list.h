// KFC store-code list: picking the stores of one prefecture out of the list's items.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop_requested.h"

namespace tovanel::kfc {

// The code item stands this many items before the address item of the same store.
inline constexpr std::size_t kCodeOffset = 8;

// The text of the downloaded list, whose items the codes are picked from: only its first line
// counts, trimmed and decoded from UTF-8. A missing or empty file gives empty text.
std::string ReadCodeListText(const std::filesystem::path& listFile);

// The address of an item whose trimmed bytes 2-5 are "addr", blanks and double quotes removed;
// nothing for any other item.
std::optional<std::string> ListItemAddress(std::string_view item);

// Whether the address lies in the prefecture: it must begin with the name, so that
// 東京都府中市 does not count as 京都府.
bool AddressInPrefecture(std::string_view address, std::string_view prefectureName);

// The code of an item holding "key", then ":", then the code (blanks and double quotes removed);
// nothing when the item holds no "key" or no ":" after it.
std::optional<std::string> ListItemCode(std::string_view item);

// The codes of the prefecture's stores in list order, duplicates and empty codes kept, read from
// the items of the list text one at a time (ItemReader), so a list of any length costs no memory
// per item. stopRequested is polled after every item.
std::vector<std::string> PickStoreCodes(std::string_view listText, std::string_view prefectureName,
                                        const StopRequested& stopRequested);

}  // namespace tovanel::kfc
