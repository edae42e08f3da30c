// One MOS Burger store row: the record walk from a store's first item to its "sort" item.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/worker_thread.h"
#include "common/stop_requested.h"
#include "common/text.h"

namespace tovanel::mos {

// Columns of the MOS Burger row, in header order.
enum Column : std::size_t {
  kStoreCode,
  kStoreName,
  kZipCode,
  kAddress,
  kPhone,
  kWeekdayHours,
  kSaturdayHours,
  kHolidayHours,
  kAccess,
  kMenu,
  kPayment,
  kWirelessLan,
  kService,
  kFacilities,
  kNotes,
  kLatitude,
  kLongitude,
  kDetailPageAddress,
  kColumnCount
};

// The value of an item: the text after its first ":", unquoted and trimmed; "null" is empty.
std::string RecordValue(std::string_view item);

// The 18 Shift_JIS values of the store whose record the reader stands at. The walk stops at the
// store's "sort" item, at the end of the items or once stopRequested() is true; the detail page
// address is siteBase + "/shop/detail/?shop_cd=" + the store code (EncodePathSegment).
std::vector<std::string> BuildStoreRow(ItemReader record, std::string_view siteBase,
                                       const StopRequested& stopRequested);

}  // namespace tovanel::mos

namespace tovanel {

// Builds the row of the store whose record begins at start and appends it to the run's output.
void WriteMosStoreRow(WorkerThread& thread, const MosDataFile& data, const MosRecordStart& start);

}  // namespace tovanel
