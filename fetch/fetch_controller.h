// One fetch from start to outcome, for the window and the batch command alike: checks before the
// start, the worker TMyThread and its flags, the stop request and the report at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/pause.h"
#include "common/result.h"
#include "fetch/data_folder.h"
#include "fetch/engine_settings.h"
#include "fetch/fetch_outcome.h"
#include "fetch/fetch_worker.h"

namespace tovanel {

// The chain's sites are set and are web addresses; the error names the key and the file.
Result<void> CheckSiteSettings(StoreChain chain, const SiteAddresses& sites);

// The output can take the run's file: nothing there, or a regular file that the run replaces at
// its end. A folder, a device or a read-only file is refused. Nothing is changed here.
Result<void> PrepareOutput(const std::filesystem::path& output);

class FetchController {
 public:
  FetchController(DataFolder folder, Pauser& pauser)
      : folder_(std::move(folder)), pauser_(pauser) {}
  // Stops a worker that still runs and waits for it.
  ~FetchController();
  FetchController(const FetchController&) = delete;
  FetchController& operator=(const FetchController&) = delete;

  // Starts a worker for the selection; the host gets its calls on the worker thread.
  void Start(FetchSelection selection, const EngineSettings& settings, FetchHost& host);
  // Asks the running worker to stop; safe in a signal handler.
  void RequestStop(StopReason reason);

  bool Running() const { return flags_.FetchRunning.load(); }
  // A worker object exists (it may have ended but not been released yet).
  bool WorkerAlive() const { return worker_ != nullptr; }
  TMyThread* Worker() const { return worker_.get(); }
  // Counts the workers started, so a release queued by an older one leaves a newer one alone.
  std::uint64_t Generation() const { return generation_; }

  // Frees the worker of that generation once its final call is over.
  void Release(std::uint64_t generation);
  // Waits for the worker (the batch command, where host calls run on the worker itself).
  void Wait();
  // Stops the worker and waits, running serveHostCalls meanwhile so that a worker waiting for its
  // host on this thread can go on.
  void StopAndWait(const std::function<void()>& serveHostCalls);

  // The report of the last run: valid from its final call on.
  FetchReport Report() const;

 private:
  const DataFolder folder_;
  Pauser& pauser_;
  FetchFlags flags_;
  std::unique_ptr<TMyThread> worker_;
  std::atomic<TMyThread*> running_{nullptr};
  std::uint64_t generation_ = 0;
};

}  // namespace tovanel
