// KFC store page: the data line of one store's page and the 28 columns read from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/worker_thread.h"

namespace tovanel {

inline constexpr std::size_t kKfcColumnCount = 28;
// The most entries read for one card or e-money list.
inline constexpr std::size_t kKfcMaxListEntries = 19;

// The first page line whose trimmed bytes 2-5 are "cons" and that holds "CURRENT_POINT",
// trimmed and decoded from UTF-8; empty when none qualifies. stopRequested is polled after each
// other line.
std::string FindKfcDataLine(const std::vector<std::string>& pageLines,
                            const std::function<bool()>& stopRequested);

// Fills the columns (row holds kKfcColumnCount Shift_JIS values, 1-based column n at n - 1) from
// the items of the data line by the key table; the "address" item ends the reading.
void ReadKfcItems(const std::vector<std::string_view>& items, std::vector<std::string>& row,
                  const std::function<bool()>& stopRequested);

// The brands of the entries after the list item at index (word "クレジットカード" or
// "電子マネー" in Shift_JIS) whose value is 1, as "VISA / AMEX".
std::string KfcListText(const std::vector<std::string_view>& items, std::size_t index,
                        std::string_view word, const std::function<bool()>& stopRequested);

// Downloads the store's page and writes its row, also when the page gives nothing.
void CollectKfcStore(WorkerThread& thread, const std::string& code);

}  // namespace tovanel
