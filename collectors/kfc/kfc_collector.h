// KFC collector: store-code list and store pages.
#pragma once

#include <string>

#include "collectors/worker_thread.h"

namespace tovanel {

// Writes the rows of every KFC store of the prefecture (Shift_JIS name, e.g. "東京都").
void CollectKfcPrefecture(WorkerThread& thread, const std::string& prefectureName);

}  // namespace tovanel
