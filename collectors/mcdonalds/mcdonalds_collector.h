// McDonald's collector: store list, store pages, nearest stations.
#pragma once

#include <string>

#include "collectors/worker_thread.h"

namespace tovanel {

// Writes the rows of every McDonald's store of the prefecture (Shift_JIS name, e.g. "東京都").
void CollectMcDonaldsPrefecture(WorkerThread& thread, const std::string& prefectureName);

}  // namespace tovanel
