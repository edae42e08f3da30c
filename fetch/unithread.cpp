#include "fetch/unithread.h"

#include <system_error>

#include "collectors/kfc/kfc_collector.h"
#include "collectors/mcdonalds/mcdonalds_collector.h"
#include "collectors/mos/mos_collector.h"
#include "common/download.h"
#include "common/text.h"

namespace tovanel {

TMyThread::TMyThread(bool createSuspended, FetchHost& host, FetchFlags& flags,
                     FetchSelection selection, const DataFolder& folder, SiteAddresses sites,
                     Pauser& pauser, DownloadLimits downloadLimits)
    : host_(host),
      flags_(flags),
      selection_(std::move(selection)),
      sites_(std::move(sites)),
      pauser_(pauser),
      downloads_(downloadLimits),
      tempFile_(folder.TempFile()),
      secondTempFile_(folder.SecondTempFile()) {
  if (!createSuspended) Resume();
}

TMyThread::~TMyThread() {
  Terminate();
  WaitFor();
}

void TMyThread::Resume() {
  if (!thread_.joinable() && !finished_.load()) thread_ = std::thread([this] { Execute(); });
}

void TMyThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TMyThread::Execute() {
  flags_.FetchRunning.store(true);
  flags_.FetchResult.store(kFetchNoRows);
  RemoveTempFiles();  // a file left by a killed run must not be read as this run's data
  try {
    RunFetch();
  } catch (...) {
    // Out of memory on a monstrous page and the like: the file is incomplete, and the window
    // must still learn the end of the run.
    runFailed_ = true;
    output_.Close();
  }
  RemoveTempFiles();
  flags_.FetchResult.store(FinalResult());
  flags_.FetchRunning.store(false);
  Terminate();
  host_.NotifyFetchEnded();
  finished_.store(true);
}

void TMyThread::RunFetch() {
  if (!output_.Open(selection_.outputPath)) return;
  output_.WriteRow(HeaderRow(selection_.chain));
  if (!selection_.prefectures.empty()) {
    prefectureTotal_ = static_cast<int>(selection_.prefectures.size());
    host_.BeginProgress(prefectureTotal_);
    for (const std::string& prefectureName : selection_.prefectures) {
      statusText_ = Sjis(StatusPrefix(selection_.chain)) + prefectureName;
      host_.StepPrefectureProgress();
      CollectPrefecture(prefectureName);
      if (Terminated()) break;
    }
  }
  output_.Close();
}

void TMyThread::CollectPrefecture(const std::string& prefectureName) {
  if (collector_) {
    collector_(*this, prefectureName);
    return;
  }
  switch (selection_.chain) {
    case scMcDonalds:
      CollectMcDonaldsPrefecture(*this, prefectureName);
      break;
    case scMosBurger:
      CollectMosPrefecture(*this, prefectureName);
      break;
    case scKfc:
      CollectKfcPrefecture(*this, prefectureName);
      break;
  }
}

void TMyThread::RemoveTempFiles() const {
  std::error_code ignored;
  std::filesystem::remove(tempFile_, ignored);
  std::filesystem::remove(secondTempFile_, ignored);
}

// A failed write outranks everything: the file on disk is not what the run collected. A run that
// wrote nothing and never got an answer from any server could not reach the site.
int TMyThread::FinalResult() const {
  if (runFailed_ || output_.Failed()) return kFetchWriteFailed;
  if (rowWritten_) return kFetchRowsWritten;
  if (downloadsTried_ > 0 && downloadsAnswered_ == 0) return kFetchSiteUnreachable;
  return kFetchNoRows;
}

void TMyThread::ReportStoreProgress() {
  host_.ReportStoreProgress(statusText_ + " : " + std::to_string(storesDone) + "/" +
                            std::to_string(storesExpected) + Sjis("件 取得中"));
}

void TMyThread::WriteStoreRow(const std::vector<std::string>& values) {
  output_.WriteRow(values);
  rowWritten_ = true;
  flags_.FetchResult.store(kFetchRowsWritten);
}

DownloadResult TMyThread::Download(const std::string& url, const std::filesystem::path& target,
                                   UserAgent agent) {
  ++downloadsTried_;
  DownloadResult result = downloads_.Get(url, target, agent);
  if (result) ++downloadsAnswered_;
  return result;
}

}  // namespace tovanel
