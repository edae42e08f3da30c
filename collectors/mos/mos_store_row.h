// One MOS Burger store row: the record walk from a store's first item to its "sort" item.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/worker_thread.h"
#include "common/text.h"

namespace tovanel::mos {

// Columns of the MOS Burger row, in header order.
enum MosColumn {
  kMosCode,
  kMosName,
  kMosZip,
  kMosAddress,
  kMosTelephone,
  kMosWeekdayHours,
  kMosSaturdayHours,
  kMosHolidayHours,
  kMosAccess,
  kMosMenu,
  kMosPayment,
  kMosWirelessLan,
  kMosService,
  kMosFacilities,
  kMosNotes,
  kMosLatitude,
  kMosLongitude,
  kMosDetailUrl,
  kMosColumnCount
};

// The value of an item: the text after its first ":", unquoted and trimmed; "null" is empty.
std::string MosItemValue(std::string_view item);

// The 18 Shift_JIS values of the store whose record begins at start. The walk stops at the
// store's "sort" item, at the end of the items or once terminated() is true; the detail page
// address is siteBase + "/shop/detail/?shop_cd=" + the store code (EncodePathSegment), and stays
// empty for a store without a code.
std::vector<std::string> BuildMosStoreRow(const MosDataFile& data, const MosRecordStart& start,
                                          std::string_view siteBase,
                                          const std::function<bool()>& terminated);

// Builds the row of the store whose record begins at start and appends it to the run's output.
void WriteMosStoreRow(WorkerThread& thread, const MosDataFile& data, const MosRecordStart& start);

}  // namespace tovanel::mos
