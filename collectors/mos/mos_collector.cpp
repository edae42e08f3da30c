#include "collectors/mos/mos_collector.h"

namespace tovanel {

void CollectMosPrefecture(WorkerThread& thread, const std::string& /*prefectureName*/) {
  thread.storesExpected = 0;
  thread.storesDone = 0;
  thread.ReportStoreProgress();
}

}  // namespace tovanel
