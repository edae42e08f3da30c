#include "collectors/mos/mos_collector.h"

#include <filesystem>
#include <system_error>

#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"

namespace tovanel {
namespace {

constexpr int kPauseAfterDownloadMs = 500;
constexpr int kPauseAfterStoreMs = 300;

// One cut of the data file serves every prefecture of a run; a download starts afresh.
MosDataCache& DataCache(WorkerThread& thread) {
  if (auto* cache = std::any_cast<MosDataCache>(&thread.collectorState)) return *cache;
  return thread.collectorState.emplace<MosDataCache>();
}

// The data file is downloaded by the first prefecture of a run that finds it missing; a failed
// download leaves no file, so the next prefecture tries again.
void DownloadDataFileIfMissing(WorkerThread& thread) {
  const std::filesystem::path& path = thread.SecondTempFile();
  std::error_code error;
  // Only a file is a download of this run: a folder of that name must not read as an empty file.
  if (std::filesystem::is_regular_file(path, error)) return;
  DataCache(thread).Forget();
  (void)thread.Download(thread.Sites().mosBurger + "/data/shop/shop.json", path,
                        UserAgent::Desktop);
  thread.Pause(kPauseAfterDownloadMs);
}

}  // namespace

void CollectMosPrefecture(WorkerThread& thread, const std::string& prefectureName) {
  thread.storesExpected = 0;
  thread.storesDone = 0;
  DownloadDataFileIfMissing(thread);
  // The first line of the file as items; cut once per download and reused while it is unchanged.
  const std::shared_ptr<const MosDataFile> data = DataCache(thread).Read(thread.SecondTempFile());
  const auto terminated = [&thread] { return thread.Terminated(); };
  const std::vector<MosRecordStart> recordStarts =
      FindRecordStarts(*data, prefectureName, terminated);
  if (recordStarts.empty() || thread.Terminated()) {
    thread.ReportStoreProgress();
    return;
  }
  thread.storesExpected = static_cast<int>(recordStarts.size());
  for (const MosRecordStart& start : recordStarts) {
    WriteMosStoreRow(thread, *data, start);
    thread.Pause(kPauseAfterStoreMs);
    ++thread.storesDone;
    thread.ReportStoreProgress();
    if (thread.storesDone >= thread.storesExpected || thread.Terminated()) break;
  }
}

}  // namespace tovanel
