// MOS Burger collector: the chain's one store data file, cut by prefecture.
#pragma once

#include <string>

#include "collectors/worker_thread.h"

namespace tovanel {

// Writes the rows of every MOS Burger store of the prefecture (Shift_JIS name, e.g. "東京都").
void CollectMosPrefecture(WorkerThread& thread, const std::string& prefectureName);

}  // namespace tovanel
