#include "collectors/mcdonalds/mcdonalds_collector.h"

namespace tovanel {

void CollectMcDonaldsPrefecture(WorkerThread& thread, const std::string& /*prefectureName*/) {
  thread.storesExpected = 0;
  thread.storesDone = 0;
  thread.ReportStoreProgress();
}

}  // namespace tovanel
