// KFC store-code list: picking the stores of one prefecture out of the list's items.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel {

// The code item stands this many items before the address item of the same store.
inline constexpr std::size_t kKfcCodeOffset = 8;

// Items of the downloaded list: only its first line counts, trimmed and decoded from UTF-8.
// A missing or empty file, or a line that is not UTF-8, gives no items.
std::vector<std::string> ReadKfcListItems(const std::filesystem::path& listFile);

// The address of an item whose trimmed bytes 2-5 are "addr", blanks and double quotes removed;
// nothing for any other item.
std::optional<std::string> KfcListAddress(std::string_view item);

// Whether the address lies in the prefecture: it must begin with the name, so that
// 東京都府中市 does not count as 京都府.
bool KfcAddressInPrefecture(std::string_view address, std::string_view prefectureName);

// The code of an item holding "key", then ":", then the code (blanks and double quotes removed);
// nothing when the item holds no "key" or no ":" after it.
std::optional<std::string> KfcListCode(std::string_view item);

// The codes of the prefecture's stores in list order, duplicates and empty codes kept.
// stopRequested is polled after every item.
std::vector<std::string> PickKfcStoreCodes(const std::vector<std::string>& items,
                                           std::string_view prefectureName,
                                           const std::function<bool()>& stopRequested);

}  // namespace tovanel
