// KFC store page: the data line of one store's page and the 28 columns read from it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/worker_thread.h"
#include "common/stop_requested.h"

namespace tovanel::kfc {

// The 28 columns of a KFC row, in header order.
enum Column : std::size_t {
  kStoreCode,
  kStoreName,
  kZipCode,
  kAddress,
  kPhone,
  kFax,
  kHours,
  kPonta,
  kCreditCards,
  kTransitCards,
  kElectronicMoney,
  kQrCodePayment,
  kGourmetCardUse,
  kGourmetCardSale,
  kMorningMenu,
  kCafeMenu,
  kDriveThrough,
  kCrushers,
  kLowAllergenMenu,
  kParking,
  kWirelessLan,
  kNoSmoking,
  kDemaeCan,
  kUberEats,
  kOwner,
  kLatitude,
  kLongitude,
  kPageAddress,
  kColumnCount
};

// The most entries read for one card or e-money list.
inline constexpr std::size_t kMaxListEntries = 19;

// The first page line whose trimmed bytes 2-5 are "cons" and that holds "CURRENT_POINT",
// trimmed and decoded from UTF-8; empty when none qualifies. stopRequested is polled after each
// other line.
std::string FindDataLine(const std::vector<std::string>& pageLines,
                         const StopRequested& stopRequested);
// The same on the page's bytes, walked line by line without storing the lines.
std::string FindDataLineOfPage(std::string_view page, const StopRequested& stopRequested);

// Fills the columns (row holds kColumnCount Shift_JIS values) from the items of the data line by
// the key table; the "address" item ends the reading.
void ReadItems(const std::vector<std::string_view>& items, std::vector<std::string>& row,
               const StopRequested& stopRequested);
// The same on the data line itself, its items cut one at a time: a line of millions of commas
// costs no memory per item.
void ReadDataLineItems(std::string_view dataLine, std::vector<std::string>& row,
                       const StopRequested& stopRequested);

// The page file as a download left it: its data line found and its items read into row. At most
// the page and its data line are in memory at once.
void ReadStorePageFile(const std::filesystem::path& page, std::vector<std::string>& row,
                       const StopRequested& stopRequested);

// The brands of the entries after the list item at index (word "クレジットカード" or
// "電子マネー" in Shift_JIS) whose value is 1, as "VISA / AMEX".
std::string BrandListText(const std::vector<std::string_view>& items, std::size_t index,
                          std::string_view word, const StopRequested& stopRequested);

// Downloads the store's page and writes its row, also when the page gives nothing.
void CollectKfcStore(WorkerThread& thread, const std::string& code);

}  // namespace tovanel::kfc
