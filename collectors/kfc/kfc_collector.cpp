#include "collectors/kfc/kfc_collector.h"

#include "collectors/kfc/kfc_code_list.h"
#include "collectors/kfc/kfc_store_page.h"

namespace tovanel::kfc {
namespace {

constexpr UserAgent kListAgent = UserAgent::Desktop;
constexpr int kPauseAfterList = 300;

}  // namespace

StoreListing Collector::ListStores(WorkerThread& thread, const std::string& prefectureName) {
  // Fetched again for every prefecture. An empty list address still goes out as a request: its
  // failure is how the run learns that the list server could not be reached.
  (void)thread.Download(thread.Sites().kfcList + "/kfclist.txt", thread.TempFile(), kListAgent);
  thread.Pause(kPauseAfterList);

  storeCodes_ =
      PickStoreCodes(ReadCodeListText(thread.TempFile()), prefectureName, thread.StopRequest());
  // A list cut short by a stop request announces no stores.
  if (thread.Terminated()) return StoreListing{};
  const int storesExpected = static_cast<int>(storeCodes_.size());
  return StoreListing{storesExpected, storeCodes_.size()};
}

void Collector::CollectStore(WorkerThread& thread, std::size_t index) {
  CollectKfcStore(thread, storeCodes_.at(index));
}

}  // namespace tovanel::kfc
