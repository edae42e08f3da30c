#include "collectors/kfc/kfc_collector.h"

#include "collectors/kfc/kfc_code_list.h"
#include "collectors/kfc/kfc_store_page.h"

namespace tovanel {
namespace {

constexpr UserAgent kDesktopAgent = UserAgent::Desktop;
constexpr int kListPauseMs = 300;

}  // namespace

void CollectKfcPrefecture(WorkerThread& thread, const std::string& prefectureName) {
  thread.storesExpected = 0;
  thread.storesDone = 0;
  // Fetched again for every prefecture. An empty list address still goes out as a request: its
  // failure is how the run learns that the list server could not be reached.
  (void)thread.Download(thread.Sites().kfcList + "/kfclist.txt", thread.TempFile(), kDesktopAgent);
  thread.Pause(kListPauseMs);

  const auto stopRequested = [&thread] { return thread.Terminated(); };
  const std::vector<std::string> codes =
      PickKfcStoreCodes(ReadKfcListText(thread.TempFile()), prefectureName, stopRequested);
  if (codes.empty() || thread.Terminated()) {
    thread.ReportStoreProgress();
    return;
  }

  thread.storesExpected = static_cast<int>(codes.size());
  for (const std::string& code : codes) {
    CollectKfcStore(thread, code);
    ++thread.storesDone;
    thread.ReportStoreProgress();
    if (thread.storesDone >= thread.storesExpected || thread.Terminated()) break;
  }
}

}  // namespace tovanel
