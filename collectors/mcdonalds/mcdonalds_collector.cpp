#include "collectors/mcdonalds/mcdonalds_collector.h"

#include <optional>
#include <vector>

#include "collectors/mcdonalds/mcdonalds_list.h"
#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "common/lines.h"

namespace tovanel {
namespace {

// The list page is the only page asked for as a phone.
constexpr UserAgent kPhoneAgent = UserAgent::Phone;
constexpr int kPauseAfterList = 300;

}  // namespace

void CollectMcDonaldsPrefecture(WorkerThread& thread, const std::string& prefectureName) {
  using namespace mcdonalds;
  const StopRequested stopRequested = [&thread] { return thread.Terminated(); };
  thread.storesExpected = 0;
  thread.storesDone = 0;
  (void)thread.Download(ListPageAddress(thread.Sites().mcdonalds, prefectureName),
                        thread.TempFile(), kPhoneAgent);
  thread.Pause(kPauseAfterList);
  // Read once: every store page below overwrites the temporary file.
  const std::vector<std::string> lines = ReadLines(thread.TempFile());

  thread.storesExpected = ReadStoreCount(lines, stopRequested);
  if (thread.storesExpected <= 0 || thread.Terminated()) {
    thread.ReportStoreProgress();
    return;
  }

  // The links are walked from the top again, not from the heading on.
  for (const std::string& line : lines) {
    if (const std::optional<std::string> storeCode = StoreLinkCode(line)) {
      CollectMcDonaldsStore(thread, *storeCode);
      ++thread.storesDone;
      thread.ReportStoreProgress();
    }
    if (thread.storesDone >= thread.storesExpected || thread.Terminated()) break;
  }
}

}  // namespace tovanel
