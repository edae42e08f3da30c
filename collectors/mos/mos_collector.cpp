#include "collectors/mos/mos_collector.h"

#include <filesystem>
#include <system_error>

#include "collectors/mos/mos_store_row.h"

namespace tovanel::mos {
namespace {

constexpr int kPauseAfterDataFile = 500;
constexpr int kPauseAfterStore = 300;

}  // namespace

// The data file is downloaded by the first prefecture of a run that finds it missing; a failed
// download leaves no file, so the next prefecture tries again.
void Collector::DownloadDataFileIfMissing(WorkerThread& thread) {
  const std::filesystem::path& path = thread.SecondTempFile();
  std::error_code error;
  // Only a file is a download of this run: a folder of that name must not read as an empty file.
  if (std::filesystem::is_regular_file(path, error)) {
    if (!cut_) cut_ = ReadMosDataFile(path);
    return;
  }
  const std::string address = thread.Sites().mosBurger + "/data/shop/shop.json";
  const DownloadResult answer = thread.Download(address, path, UserAgent::Desktop);
  thread.Pause(kPauseAfterDataFile);
  // The first line of the file as items.
  cut_ = ReadMosDataFile(path);
  // A file cut short is a failed download: its stores are still written, and the next
  // prefecture asks for the file again.
  if (answer.Ok() && answer->status < 400 && std::filesystem::is_regular_file(path, error)) {
    if (const std::optional<std::string> defect = MosDataFileDefect(*cut_)) {
      thread.NoteBrokenDownload(address, *defect);
      std::filesystem::remove(path, error);
    }
  }
}

StoreListing Collector::ListStores(WorkerThread& thread, const std::string& prefectureName) {
  recordStarts_.clear();
  DownloadDataFileIfMissing(thread);
  recordStarts_ = FindRecordStarts(*cut_, prefectureName, thread.StopRequest());
  // A list cut short by a stop request announces no stores.
  if (thread.Terminated()) return StoreListing{};
  const int storesExpected = static_cast<int>(recordStarts_.size());
  return StoreListing{storesExpected, recordStarts_.size()};
}

void Collector::CollectStore(WorkerThread& thread, std::size_t index) {
  WriteMosStoreRow(thread, *cut_, recordStarts_.at(index));
  thread.Pause(kPauseAfterStore);
}

}  // namespace tovanel::mos
