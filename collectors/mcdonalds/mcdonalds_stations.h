// The nearest stations of a McDonald's store, from the site's small stations answer.
#pragma once

#include <string>
#include <string_view>

#include "collectors/mcdonalds/mcdonalds_text.h"
#include "collectors/worker_thread.h"

namespace tovanel::mcdonalds {

// The values of the items whose key begins with "nam" on the answer's first line (UTF-8), in
// answer order, joined with "、". The answer must put a blank after each comma: a key right
// after a comma or a brace is not recognised.
std::string StationText(std::string_view firstLine, const StopRequested& stopRequested);

// The nearest stations of the store's row (kNearestStations): asks the site for the stations
// near the store.
std::string FetchNearestStations(WorkerThread& thread, const std::string& storeCode);

}  // namespace tovanel::mcdonalds
