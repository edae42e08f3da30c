#include "fetch/fetch_worker.h"

#include <algorithm>
#include <system_error>

#include "collectors/kfc/kfc_collector.h"
#include "collectors/mcdonalds/mcdonalds_collector.h"
#include "collectors/mos/mos_collector.h"
#include "common/download.h"
#include "common/text.h"

namespace tovanel {

namespace {

std::unique_ptr<StoreOutput> MakeRunOutput(const FetchSelection& selection) {
  std::unique_ptr<StoreOutput> output = MakeStoreOutput(selection.format, selection.chain);
  return selection.wrapOutput ? selection.wrapOutput(std::move(output)) : std::move(output);
}

}  // namespace

std::unique_ptr<StoreCollector> MakeStoreCollector(StoreChain chain) {
  switch (chain) {
    case scMosBurger:
      return std::make_unique<mos::Collector>();
    case scKfc:
      return std::make_unique<kfc::Collector>();
    case scMcDonalds:
      break;
  }
  return std::make_unique<mcdonalds::Collector>();
}

TMyThread::TMyThread(FetchHost& host, FetchFlags& flags, FetchSelection selection,
                     const DataFolder& folder, SiteAddresses sites, Pauser& pauser,
                     DownloadLimits downloadLimits)
    : host_(host),
      flags_(flags),
      selection_(std::move(selection)),
      sites_(std::move(sites)),
      pauser_(pauser),
      downloads_(downloadLimits),
      tempFile_(folder.TempFile()),
      secondTempFile_(folder.SecondTempFile()),
      collector_(MakeStoreCollector(selection_.chain)),
      output_(MakeRunOutput(selection_)) {}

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

void TMyThread::RequestStop(StopReason reason) {
  StopReason none = StopReason::None;
  stopReason_.compare_exchange_strong(none, reason);
  Terminate();
}

bool TMyThread::Terminated() const {
  return terminated_.load() || givenUp_.load();
}

FetchReport TMyThread::Report() const {
  return FetchReport{outcome_, figures_};
}

void TMyThread::Execute() {
  flags_.FetchRunning.store(true);
  flags_.FetchResult.store(kFetchNoRows);
  figures_.chain = selection_.chain;
  figures_.outputPath = selection_.outputPath;
  figures_.prefecturesTicked = static_cast<int>(selection_.prefectures.size());
  for (const std::string& name : selection_.prefectures) {
    figures_.prefectures.push_back(PrefectureFigures{ToUtf8(name)});
  }
  figures_.started = std::chrono::system_clock::now();
  RemoveTempFiles();  // a file left by a killed run must not be read as this run's data
  try {
    RunFetch();
  } catch (...) {
    // Out of memory on a monstrous page and the like: the file is incomplete, and the window
    // must still learn the end of the run.
    runFailed_ = true;
    (void)output_->Close(Figures());
  }
  RemoveTempFiles();
  figures_.ended = std::chrono::system_clock::now();
  outcome_ = OutcomeOf(stopReason_.load(), runFailed_ || output_->Failed(), figures_);
  flags_.FetchResult.store(FinalResult());
  flags_.FetchRunning.store(false);
  Terminate();
  host_.NotifyFetchEnded();
  finished_.store(true);
}

void TMyThread::RunFetch() {
  if (!output_->Open(selection_.outputPath)) return;
  output_->WriteRow(HeaderRow(selection_.chain));
  if (!output_->Failed() && !selection_.prefectures.empty()) {
    prefectureTotal_ = static_cast<int>(selection_.prefectures.size());
    host_.BeginProgress(prefectureTotal_);
    for (const std::string& prefectureName : selection_.prefectures) {
      statusText_ = Sjis(StatusPrefix(selection_.chain)) + prefectureName;
      host_.StepPrefectureProgress();
      ++current_;
      storesExpected_ = 0;
      storesDone_ = 0;
      timeLeft_.BeginPrefecture();
      CollectPrefecture(prefectureName);
      PrefectureFigures& done = *CurrentPrefecture();
      done.storesExpected = std::max(storesExpected_, 0);
      figures_.storesExpected += done.storesExpected;
      if (Terminated()) break;
      done.done = true;
      ++figures_.prefecturesDone;
      host_.EndPrefectureProgress();
    }
  }
  (void)output_->Close(Figures());
}

// The store walk of every chain: a listing that expects nothing, or one cut short, only reports;
// otherwise each listed store is collected, counted and reported, up to the expected count.
void TMyThread::CollectPrefecture(const std::string& prefectureName) {
  const StoreListing listing = collector_->ListStores(*this, prefectureName);
  storesExpected_ = listing.storesExpected;
  if (storesExpected_ <= 0 || Terminated()) {
    ReportStoreProgress();
    return;
  }
  for (std::size_t index = 0; index < listing.storesListed; ++index) {
    collector_->CollectStore(*this, index);
    ++storesDone_;
    ReportStoreProgress();
    if (storesDone_ >= storesExpected_ || Terminated()) break;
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
  if (runFailed_ || output_->Failed()) return kFetchWriteFailed;
  if (rowWritten_) return kFetchRowsWritten;
  if (outcome_ == FetchOutcome::SiteUnreachable) return kFetchSiteUnreachable;
  return kFetchNoRows;
}

PrefectureFigures* TMyThread::CurrentPrefecture() {
  if (current_ < 0 || current_ >= static_cast<int>(figures_.prefectures.size())) return nullptr;
  return &figures_.prefectures[static_cast<std::size_t>(current_)];
}

// The figures so far, for the facts the output keeps.
RunFigures TMyThread::Figures() const {
  RunFigures figures = figures_;
  figures.ended = std::chrono::system_clock::now();
  return figures;
}

void TMyThread::ReportStoreProgress() {
  timeLeft_.NoteStores(storesDone_, storesExpected_);
  host_.ReportStoreProgressAndTimeLeft(statusText_ + " : " + std::to_string(storesDone_) + "/" +
                                           std::to_string(storesExpected_) + Sjis("件 取得中"),
                                       timeLeft_.MinutesLeft());
}

// Pauses once the prefecture's stores are known are the per-store ones the estimate needs.
void TMyThread::Pause(int milliseconds) {
  timeLeft_.NotePause(milliseconds, storesExpected_ > 0);
  pauser_.Pause(milliseconds);
}

// A store whose collection was cut short by a stop request is not written: every row in the file
// is a whole store.
void TMyThread::WriteStoreRow(const std::vector<std::string>& values) {
  if (Terminated()) return;
  output_->WriteRow(values);
  if (output_->Failed()) {
    givenUp_.store(true);  // the first failed write ends the run
    return;
  }
  rowWritten_ = true;
  ++figures_.rowsWritten;
  if (PrefectureFigures* prefecture = CurrentPrefecture()) ++prefecture->rowsWritten;
  flags_.FetchResult.store(kFetchRowsWritten);
}

DownloadResult TMyThread::Download(const std::string& url, const std::filesystem::path& target,
                                   UserAgent agent) {
  DownloadResult result = downloads_.Get(url, target, agent);
  NoteDownload(url, result);
  return result;
}

namespace {

// "https://host:port" of an address: the site a failure is reported for.
std::string SiteOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

constexpr int kSilentDownloadsBeforeGivingUp = 2;

}  // namespace

void TMyThread::NoteDownload(const std::string& url, const DownloadResult& result) {
  const bool answered = result.Ok();
  const long status = answered ? result->status : 0;
  ++figures_.downloadsTried;
  const std::string site = SiteOf(url);
  const bool failed = !answered || status >= 400;
  if (!answered) {
    ++figures_.downloadsUnanswered;
  } else if (status >= 400) {
    ++figures_.downloadsHttpError;
  }
  if (failed) {
    if (PrefectureFigures* prefecture = CurrentPrefecture()) ++prefecture->failedDownloads;
    if (figures_.firstFailureSite.empty()) {
      figures_.firstFailureSite = site;
      figures_.firstFailureCause =
          answered ? "サーバーがエラーを返しました（HTTP " + std::to_string(status) + "）"
                   : result.Message();
    }
  }
  // A host that stalls would cost the full wait on every later request: after two silent
  // downloads in a row, stop asking it.
  if (answered) {
    silentInARow_ = 0;
    return;
  }
  silentInARow_ = site == silentHost_ ? silentInARow_ + 1 : 1;
  silentHost_ = site;
  if (silentInARow_ >= kSilentDownloadsBeforeGivingUp) givenUp_.store(true);
}

}  // namespace tovanel
