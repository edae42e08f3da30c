// The McDonald's store page: six line rules (name, icons, hours, notes, map, services) over the
// page lines, and the store's row.
#pragma once

#include <string>
#include <vector>

#include "collectors/mcdonalds/mcdonalds_text.h"
#include "collectors/worker_thread.h"
#include "common/lines.h"

namespace tovanel::mcdonalds {

// The 17 columns of a McDonald's row, in header order.
enum Column : std::size_t {
  kStoreCode,
  kStoreName,
  kStoreReading,
  kZipCode,
  kAddress,
  kPhone,
  kWeekdayHours,
  kSaturdayHours,
  kHolidayHours,
  kServices,
  kNearestStations,
  kSeats,
  kParking,
  kNotes,
  kLatitude,
  kLongitude,
  kPageAddress,
  kColumnCount
};

using StoreRow = std::vector<std::string>;  // kColumnCount values, Shift_JIS

// The page's own head and menus come first; store data never starts before this line (0-based).
inline constexpr std::size_t kFirstExaminedLine = 900;

// The label of a service number ("FREE WiFi" ... "パーク&ゴー"); empty outside 1 to 15.
const std::string& ServiceLabel(int number);

// Walks the lines from kFirstExaminedLine to the last and applies to each the first of the six
// rules, in that order, whose opening test it meets. Fills the page's columns of row (kColumnCount
// values); a page of kFirstExaminedLine lines or fewer fills nothing.
void ReadStorePage(const PageLines& lines, StoreRow& row, const StopRequested& stopRequested);

// Fetches the store's page and nearest stations and writes its row, whatever the page held.
void CollectMcDonaldsStore(WorkerThread& thread, const std::string& storeCode);

}  // namespace tovanel::mcdonalds
