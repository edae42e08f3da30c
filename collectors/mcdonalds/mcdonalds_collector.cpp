#include "collectors/mcdonalds/mcdonalds_collector.h"

#include <optional>

#include "collectors/mcdonalds/mcdonalds_list.h"
#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "common/lines.h"

namespace tovanel::mcdonalds {
namespace {

// The list page is the only page asked for as a phone.
constexpr UserAgent kListPageAgent = UserAgent::Phone;
constexpr int kPauseAfterListPage = 300;

}  // namespace

StoreListing Collector::ListStores(WorkerThread& thread, const std::string& prefectureName) {
  storeCodes_.clear();
  (void)thread.Download(ListPageAddress(thread.Sites().mcdonalds, prefectureName),
                        thread.TempFile(), kListPageAgent);
  thread.Pause(kPauseAfterListPage);
  // Read once: every store page after it overwrites the temporary file.
  const PageLines lines = ReadPageLines(thread.TempFile());

  const int storesExpected = ReadStoreCount(lines, thread.StopRequest());
  if (storesExpected <= 0 || thread.Terminated()) return StoreListing{storesExpected, 0};

  // The links are walked from the top again, not from the heading on; every link is kept, and the
  // worker stops at the announced count.
  for (const std::string_view line : lines) {
    if (const std::optional<std::string> storeCode = StoreLinkCode(line)) {
      storeCodes_.push_back(*storeCode);
    }
  }
  return StoreListing{storesExpected, storeCodes_.size()};
}

void Collector::CollectStore(WorkerThread& thread, std::size_t index) {
  CollectMcDonaldsStore(thread, storeCodes_.at(index));
}

}  // namespace tovanel::mcdonalds
