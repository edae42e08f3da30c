#include "collectors/kfc/kfc_collector.h"

namespace tovanel {

void CollectKfcPrefecture(WorkerThread& thread, const std::string& /*prefectureName*/) {
  thread.storesExpected = 0;
  thread.storesDone = 0;
  thread.ReportStoreProgress();
}

}  // namespace tovanel
