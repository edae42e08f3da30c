#include "fetch/fetch_worker.h"

#include <algorithm>
#include <system_error>

#include "collectors/kfc/kfc_collector.h"
#include "collectors/mcdonalds/mcdonalds_collector.h"
#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "collectors/mos/mos_collector.h"
#include "common/download.h"
#include "common/text.h"
#include "fetch/csv_output.h"

namespace tovanel {

namespace {

constexpr int kPermille = 1000;

std::unique_ptr<StoreOutput> MakeRunOutput(const FetchSelection& selection) {
  std::unique_ptr<StoreOutput> output = MakeStoreOutput(selection.format, selection.chain);
  return selection.wrapOutput ? selection.wrapOutput(std::move(output)) : std::move(output);
}

// "https://host:port" of an address: the site a failure is reported for.
std::string SiteOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

// The code and the detail page address are built from the listing, and McDonald's nearest
// stations come from an answer of their own: a row with nothing else came from a page that held
// none of the store's data.
bool HoldsNoStoreData(const std::vector<std::string>& row, StoreChain chain) {
  if (row.size() < 3) return false;
  for (std::size_t column = 0; column < row.size(); ++column) {
    const ColumnRole role = RoleOf(chain, column);
    if (role == ColumnRole::Code || role == ColumnRole::DetailUrl) continue;
    if (chain == scMcDonalds && column == mcdonalds::kNearestStations) continue;
    if (!TrimmedView(row[column]).empty()) return false;
  }
  return true;
}

std::string FailureCauseOfAnswer(long status) {
  return "サーバーがエラーを返しました（HTTP " + std::to_string(status) + "）";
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

RunIdentity IdentityOf(const FetchSelection& selection) {
  RunIdentity identity{selection.chain, {}};
  for (const std::string& name : selection.prefectures) {
    const std::string utf8 = ToUtf8(name);
    const auto found = std::find(kPrefectureNames.begin(), kPrefectureNames.end(), utf8);
    identity.prefectureCodes.push_back(
        found == kPrefectureNames.end() ? 0
                                        : static_cast<int>(found - kPrefectureNames.begin()) + 1);
  }
  return identity;
}

TMyThread::TMyThread(FetchHost& host, FetchFlags& flags, FetchSelection selection,
                     const DataFolder& folder, SiteAddresses sites, Pauser& pauser,
                     DownloadLimits downloadLimits, RetryPolicy retry, std::string proxy)
    : host_(host),
      flags_(flags),
      selection_(std::move(selection)),
      sites_(std::move(sites)),
      pauser_(pauser),
      retry_(retry),
      downloads_(downloadLimits, {}, std::move(proxy)),
      tempFile_(folder.TempFile()),
      secondTempFile_(folder.SecondTempFile()),
      collector_(MakeStoreCollector(selection_.chain)),
      output_(MakeRunOutput(selection_)) {
  downloads_.SetStopRequest([this] { return Terminated(); });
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
  figures_.chain = selection_.chain;
  figures_.outputPath = selection_.outputPath;
  figures_.outputFormat = selection_.format;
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
    figures_.outputError = "メモリーが足りないなどの理由で、取得を続けられませんでした。";
    (void)output_->Close(Figures());
  }
  RemoveTempFiles();
  figures_.ended = std::chrono::system_clock::now();
  outcome_ = OutcomeOf(stopReason_.load(), runFailed_ || output_->Failed(), figures_);
  // The state stays for a run that can still be continued.
  if (outcome_ == FetchOutcome::Complete || outcome_ == FetchOutcome::NoStores) {
    journal_.Finish();
  } else {
    journal_.Keep();
  }
  flags_.FetchRunning.store(false);
  Terminate();
  host_.NotifyFetchEnded();
  finished_.store(true);
}

bool TMyThread::OpenOutput() {
  const std::filesystem::path& path = selection_.outputPath;
  if (Result<void> opened = output_->Open(path); !opened) {
    figures_.outputError = opened.Message();
    return false;
  }
  if (path == kStandardOutputPath) return true;
  const RunIdentity identity = IdentityOf(selection_);
  if (selection_.resume == ResumeMode::Continue) {
    if (Result<void> loaded = journal_.Load(path, identity); !loaded) {
      runFailed_ = true;
      figures_.outputError = loaded.Message();
      output_->Discard();
      return false;
    }
  }
  // Without its state the run still goes on; it only cannot be continued later.
  (void)journal_.Begin(path, identity);
  return true;
}

void TMyThread::RunFetch() {
  if (!OpenOutput()) return;
  output_->WriteRow(HeaderRow(selection_.chain));
  if (!output_->Failed() && !selection_.prefectures.empty()) {
    prefectureTotal_ = static_cast<int>(selection_.prefectures.size());
    host_.BeginProgress(prefectureTotal_);
    for (const std::string& prefectureName : selection_.prefectures) {
      statusText_ = FromUtf8(StatusPrefix(selection_.chain)) + prefectureName;
      host_.StepPrefectureProgress();
      ++current_;
      storesExpected_ = 0;
      storesDone_ = 0;
      timeLeft_.BeginPrefecture();
      CollectPrefecture(current_, prefectureName);
      PrefectureFigures& done = *CurrentPrefecture();
      done.storesExpected = std::max(storesExpected_, 0);
      figures_.storesExpected += done.storesExpected;
      if (Terminated()) break;
      done.done = true;
      ++figures_.prefecturesDone;
      host_.EndPrefectureProgress();
      ReportRunProgress();
    }
  }
  FinishOutput();
}

// A run that wrote no store whole leaves the file that is there as it was.
void TMyThread::FinishOutput() {
  std::error_code ignored;
  if (figures_.WholeRows() == 0 && selection_.outputPath != kStandardOutputPath &&
      std::filesystem::exists(std::filesystem::symlink_status(selection_.outputPath, ignored))) {
    output_->Discard();
    return;
  }
  if (Result<void> closed = output_->Close(Figures()); !closed) {
    if (figures_.outputError.empty()) figures_.outputError = closed.Message();
  }
}

// The store walk of every chain: a listing that expects nothing, or one cut short, only reports;
// otherwise each listed store is collected, counted and reported, up to the expected count. A
// store that an unfinished run of the same output wrote whole is taken from its state instead.
void TMyThread::CollectPrefecture(int prefecture, const std::string& prefectureName) {
  if (journal_.PrefectureWhole(prefecture)) {
    ReplayPrefecture(prefecture);
    return;
  }
  const StoreListing listing = ListStores(prefectureName);
  storesExpected_ = listing.storesExpected;
  if (storesExpected_ <= 0 || Terminated()) {
    ReportStoreProgress();
    return;
  }
  journal_.NoteListing(prefecture,
                       RunJournal::Listing{listing.storesExpected, listing.storesListed});
  for (std::size_t index = 0; index < listing.storesListed; ++index) {
    const RunJournal::StoreRecord* record = journal_.StoreOf(prefecture, index);
    if (record != nullptr && record->whole) {
      EmitRow(record->values);
      ++figures_.storesResumed;
    } else {
      CollectOneStore(prefecture, index);
    }
    ++storesDone_;
    ReportStoreProgress();
    ReportRunProgress();
    if (storesDone_ >= storesExpected_ || Terminated()) break;
  }
}

StoreListing TMyThread::ListStores(const std::string& prefectureName) {
  attempt_ = Attempt{};
  collecting_ = true;
  const StoreListing listing = collector_->ListStores(*this, prefectureName);
  collecting_ = false;
  if (!Terminated()) NoteUnitResult(attempt_.failure.has_value(), attempt_.site);
  return listing;
}

// Every store of the prefecture was written whole by the run this one continues: no request.
void TMyThread::ReplayPrefecture(int prefecture) {
  const RunJournal::Listing listing = *journal_.ListingOf(prefecture);
  storesExpected_ = listing.storesExpected;
  const std::size_t walked =
      std::min(listing.storesListed, static_cast<std::size_t>(std::max(storesExpected_, 0)));
  for (std::size_t index = 0; index < walked && !Terminated(); ++index) {
    EmitRow(journal_.StoreOf(prefecture, index)->values);
    ++figures_.storesResumed;
    ++storesDone_;
  }
  ReportStoreProgress();
  ReportRunProgress();
}

// A store cut short by a stop request is not written: every row in the file is a whole store.
// A store whose download failed after its tries, or whose page held none of its data, is still
// written as the site gave it, and counted as failed.
void TMyThread::CollectOneStore(int prefecture, std::size_t index) {
  attempt_ = Attempt{};
  collecting_ = true;
  collector_->CollectStore(*this, index);
  collecting_ = false;
  const Attempt attempt = std::move(attempt_);
  if (attempt.stoppedBeforeRow) return;
  if (attempt.rows.empty() && Terminated()) return;
  const bool failed = attempt.failure || attempt.rows.empty() ||
                      HoldsNoStoreData(attempt.rows.front(), selection_.chain);
  for (const std::vector<std::string>& row : attempt.rows) EmitRow(row);
  if (failed) figures_.placeholderRows += static_cast<int>(attempt.rows.size());
  journal_.NoteStore(
      prefecture, index,
      RunJournal::StoreRecord{
          !failed, attempt.rows.empty() ? std::vector<std::string>{} : attempt.rows.front()});
  if (failed) NoteFailedStore(attempt, attempt.rows.empty() ? nullptr : &attempt.rows.front());
  NoteUnitResult(failed, attempt.site);
}

void TMyThread::EmitRow(const std::vector<std::string>& values) {
  output_->WriteRow(values);
  if (output_->Failed()) {
    givenUp_.store(true);  // the first failed write ends the run
    return;
  }
  ++figures_.rowsWritten;
  if (PrefectureFigures* prefecture = CurrentPrefecture()) ++prefecture->rowsWritten;
}

void TMyThread::NoteFailedStore(const Attempt& attempt, const std::vector<std::string>* row) {
  FailedStore failed;
  if (PrefectureFigures* prefecture = CurrentPrefecture()) {
    ++prefecture->failedStores;
    failed.prefecture = prefecture->name;
  }
  const auto valueOf = [this, row](ColumnRole role) {
    const std::size_t column = ColumnOf(selection_.chain, role);
    return row != nullptr && column < row->size() ? ToUtf8((*row)[column]) : std::string();
  };
  failed.code = valueOf(ColumnRole::Code);
  failed.address = !attempt.failedUrl.empty() ? attempt.failedUrl : valueOf(ColumnRole::DetailUrl);
  failed.cause = attempt.failure.value_or("ページに店舗の情報がありませんでした");
  figures_.failedStores.push_back(std::move(failed));
}

// A site whose stores fail one after another has stopped answering: the run ends rather than
// spend the full wait on every store left.
void TMyThread::NoteUnitResult(bool failed, const std::string& site) {
  if (!failed) {
    failedInARow_ = 0;
    return;
  }
  failedInARow_ = site == failingSite_ ? failedInARow_ + 1 : 1;
  failingSite_ = site;
  if (failedInARow_ >= retry_.giveUpAfter) {
    figures_.gaveUpOnSite = site;
    givenUp_.store(true);
  }
}

void TMyThread::RemoveTempFiles() const {
  std::error_code ignored;
  std::filesystem::remove(tempFile_, ignored);
  std::filesystem::remove(secondTempFile_, ignored);
}

// A failed write outranks everything: the file on disk is not what the run collected. A run that
// wrote nothing and never got an answer from any server could not reach the site.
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
  // The prefectures after this one are reckoned at the stores a prefecture has had so far.
  const int listed = current_ + 1;
  const double storesPerPrefecture =
      listed > 0
          ? static_cast<double>(figures_.storesExpected + std::max(storesExpected_, 0)) / listed
          : 0.0;
  timeLeft_.NoteRestOfRun(prefectureTotal_ - listed, storesPerPrefecture);
  host_.ReportStoreProgressAndTimeLeft(statusText_ + " : " + std::to_string(storesDone_) + "/" +
                                           std::to_string(storesExpected_) + FromUtf8("件 取得中"),
                                       timeLeft_.MinutesLeft());
}

void TMyThread::ReportRunProgress() {
  if (prefectureTotal_ <= 0) return;
  const bool currentDone = CurrentPrefecture() != nullptr && CurrentPrefecture()->done;
  double share = figures_.prefecturesDone;
  if (!currentDone && storesExpected_ > 0) {
    share += std::min(1.0, static_cast<double>(storesDone_) / storesExpected_);
  }
  host_.ReportRunProgress(static_cast<int>(share * kPermille / prefectureTotal_));
}

// Pauses once the prefecture's stores are known are the per-store ones the estimate needs. A stop
// request cuts a pause short.
void TMyThread::Pause(int milliseconds) {
  timeLeft_.NotePause(milliseconds, storesExpected_ > 0);
  pauser_.PauseUnlessStopped(milliseconds, [this] { return Terminated(); });
}

void TMyThread::WriteStoreRow(const std::vector<std::string>& values) {
  if (Terminated()) {
    attempt_.stoppedBeforeRow = true;
    return;
  }
  if (collecting_) {
    attempt_.rows.push_back(values);
  } else {
    EmitRow(values);
  }
}

DownloadResult TMyThread::Download(const std::string& url, const std::filesystem::path& target,
                                   UserAgent agent) {
  DownloadResult result = DownloadWithRetries(url, target, agent);
  // A download broken off by a stop request tells nothing about the site.
  if (!result.Ok() && Terminated()) return result;
  NoteDownload(url, result);
  return result;
}

DownloadResult TMyThread::DownloadWithRetries(const std::string& url,
                                              const std::filesystem::path& target,
                                              UserAgent agent) {
  return GetWithRetries(
      downloads_, url, target, agent, retry_, pauser_, [this] { return Terminated(); },
      figures_.retries);
}

void TMyThread::NoteDownload(const std::string& url, const DownloadResult& result) {
  const bool answered = result.Ok();
  const long status = answered ? result->status : 0;
  ++figures_.downloadsTried;
  attempt_.site = SiteOf(url);
  if (!answered) {
    ++figures_.downloadsUnanswered;
    NoteFailure(url, result.Message());
  } else if (status >= 400) {
    ++figures_.downloadsHttpError;
    NoteFailure(url, FailureCauseOfAnswer(status));
  }
}

void TMyThread::NoteBrokenDownload(const std::string& url, const std::string& cause) {
  ++figures_.downloadsBroken;
  attempt_.site = SiteOf(url);
  NoteFailure(url, cause);
}

void TMyThread::NoteFailure(const std::string& url, const std::string& cause) {
  if (PrefectureFigures* prefecture = CurrentPrefecture()) ++prefecture->failedDownloads;
  if (figures_.firstFailureSite.empty()) {
    figures_.firstFailureSite = SiteOf(url);
    figures_.firstFailureCause = cause;
  }
  if (collecting_ && !attempt_.failure) {
    attempt_.failure = cause;
    attempt_.failedUrl = url;
  }
}

}  // namespace tovanel
