// Unithread: the worker thread that runs one fetch.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collectors/store_collector.h"
#include "collectors/worker_thread.h"
#include "common/download.h"
#include "common/pause.h"
#include "fetch/csv_output.h"
#include "fetch/data_folder.h"
#include "fetch/engine_settings.h"
#include "fetch/fetch_outcome.h"
#include "fetch/run_journal.h"
#include "fetch/store_chain.h"
#include "fetch/store_output.h"
#include "fetch/time_left.h"

namespace tovanel {

// The hand-shake field of the window that only the worker writes.
struct FetchFlags {
  std::atomic<bool> FetchRunning{false};
};

// Whether a run starts afresh or continues the unfinished run of the same output.
enum class ResumeMode { StartAfresh, Continue };

// What the user chose; taken when the fetch starts, while the window's controls are locked.
struct FetchSelection {
  StoreChain chain = scMcDonalds;
  std::vector<std::string> prefectures;  // Shift_JIS names, trimmed, in list order
  std::filesystem::path outputPath;
  OutputFormat format = OutputFormat::ShiftJisCsv;
  ResumeMode resume = ResumeMode::StartAfresh;
  // Wraps the output of the run, for example to compare its rows with an earlier file; unset,
  // the rows go straight to the file.
  std::function<std::unique_ptr<StoreOutput>(std::unique_ptr<StoreOutput>)> wrapOutput;
};

// The window or the batch command. Each call runs on the host's thread while the worker waits.
class FetchHost {
 public:
  virtual ~FetchHost() = default;
  virtual void BeginProgress(int prefectureTotal) = 0;
  virtual void StepPrefectureProgress() = 0;
  virtual void ReportStoreProgress(const std::string& statusText) = 0;  // Shift_JIS
  // The same with the minutes the prefecture's remaining stores will take (none: not known yet,
  // or none left); the worker calls this one. By default the text alone.
  virtual void ReportStoreProgressAndTimeLeft(const std::string& statusText,
                                              std::optional<int> minutesLeft) {
    (void)minutesLeft;
    ReportStoreProgress(statusText);
  }
  // A prefecture has been gone through (the progress counts it as done now).
  virtual void EndPrefectureProgress() {}
  // The share of the whole run done, in thousandths: the prefectures done and the part of the
  // current one. The minutes of ReportStoreProgressAndTimeLeft cover the whole run too.
  virtual void ReportRunProgress(int permille) { (void)permille; }
  // The final call: the run is over and FetchRunning is false.
  virtual void NotifyFetchEnded() = 0;
};

// The collector of the chain, made for one run.
std::unique_ptr<StoreCollector> MakeStoreCollector(StoreChain chain);

// The chain and the prefectures (Shift_JIS names) of a selection, as its unfinished run records
// them.
RunIdentity IdentityOf(const FetchSelection& selection);

class TMyThread final : public WorkerThread {
 public:
  // Created suspended: the run starts with Resume().
  TMyThread(FetchHost& host, FetchFlags& flags, FetchSelection selection, const DataFolder& folder,
            SiteAddresses sites, Pauser& pauser, DownloadLimits downloadLimits = {},
            RetryPolicy retry = {}, std::string proxy = {});
  // Asks the run to stop and waits for it; a download in progress is broken off.
  ~TMyThread() override;
  TMyThread(const TMyThread&) = delete;
  TMyThread& operator=(const TMyThread&) = delete;

  // Runs this collector instead of the chain's own (before Resume); the engine's tests use it.
  void UseCollector(std::unique_ptr<StoreCollector> collector) {
    collector_ = std::move(collector);
  }

  // Starts Execute on the thread.
  void Resume();
  // The termination request; safe to call from a signal handler.
  void Terminate() { terminated_.store(true); }
  // The termination request with the reason that decides the outcome; the first reason stays.
  void RequestStop(StopReason reason);
  // True once Execute has returned.
  bool Finished() const { return finished_.load(); }
  // Waits for the thread, if one was started.
  void WaitFor();

  // The whole life of the worker: the run, removing the temporary files, the final call.
  void Execute();

  // The end of the run: valid once Finished() is true (or in the final call).
  FetchReport Report() const;

  bool Terminated() const override;
  void WriteStoreRow(const std::vector<std::string>& values) override;
  void Pause(int milliseconds) override;
  DownloadResult Download(const std::string& url, const std::filesystem::path& target,
                          UserAgent agent) override;
  const SiteAddresses& Sites() const override { return sites_; }
  const std::filesystem::path& TempFile() const override { return tempFile_; }
  const std::filesystem::path& SecondTempFile() const override { return secondTempFile_; }
  void NoteBrokenDownload(const std::string& url, const std::string& cause) override;

 private:
  // What became of the store or listing being collected.
  struct Attempt {
    std::optional<std::string> failure;  // the cause of the first download that failed
    std::string failedUrl;
    std::string site;  // of the failed download, else of the last one
    bool stoppedBeforeRow = false;
    std::vector<std::vector<std::string>> rows;
  };

  void RunFetch();
  bool OpenOutput();
  void FinishOutput();
  void CollectPrefecture(int prefecture, const std::string& prefectureName);
  StoreListing ListStores(const std::string& prefectureName);
  void ReplayPrefecture(int prefecture);
  void CollectOneStore(int prefecture, std::size_t index);
  void EmitRow(const std::vector<std::string>& values);
  void NoteFailedStore(const Attempt& attempt, const std::vector<std::string>* row);
  void NoteUnitResult(bool failed, const std::string& site);
  void ReportRunProgress();
  DownloadResult DownloadWithRetries(const std::string& url, const std::filesystem::path& target,
                                     UserAgent agent);
  // Shows "<status text> : <storesDone>/<storesExpected>件 取得中".
  void ReportStoreProgress();
  void RemoveTempFiles() const;
  void NoteDownload(const std::string& url, const DownloadResult& result);
  void NoteFailure(const std::string& url, const std::string& cause);
  PrefectureFigures* CurrentPrefecture();
  RunFigures Figures() const;

  FetchHost& host_;
  FetchFlags& flags_;
  const FetchSelection selection_;
  const SiteAddresses sites_;
  Pauser& pauser_;
  const RetryPolicy retry_;
  // One connection per host for the whole run; only the worker uses it.
  DownloadSession downloads_;
  const std::filesystem::path tempFile_;
  const std::filesystem::path secondTempFile_;

  std::unique_ptr<StoreCollector> collector_;
  std::atomic<bool> terminated_{false};
  std::atomic<StopReason> stopReason_{StopReason::None};
  // The run gave up on its own: a host that twice in a row did not answer, or a failed write.
  std::atomic<bool> givenUp_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;

  // Worker state, read only by the callbacks while the worker waits for them.
  std::string statusText_;
  // Stores the listing of the current prefecture expects, and those collected so far.
  int storesExpected_ = 0;
  int storesDone_ = 0;
  int prefectureTotal_ = 0;
  std::unique_ptr<StoreOutput> output_;
  RunJournal journal_;
  Attempt attempt_;
  bool collecting_ = false;  // a listing or a store is being collected
  bool runFailed_ = false;
  RunFigures figures_;
  int current_ = -1;  // the prefecture being collected, an index into figures_.prefectures
  FetchOutcome outcome_ = FetchOutcome::NoStores;
  TimeLeftEstimate timeLeft_;
  // The site whose stores (or listings) failed last, and how many in a row did.
  std::string failingSite_;
  int failedInARow_ = 0;
};

}  // namespace tovanel
