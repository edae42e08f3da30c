// A run of 10 prefectures of 20 stores, each store a 20 ms pause, stopped after a share of its
// stores and continued with --resume's mode: the continued run should take about the pauses of
// the stores it still has to read, and nothing for the stores already written.
//
//   bench_resume [benchmark flags]
//
// Counters: stores left, and the continued run's wall time ÷ the pauses of those stores (the
// goal: close to 1).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/pause.h"
#include "common/text.h"
#include "fetch/data_folder.h"
#include "fetch/fetch_worker.h"
#include "tests/support/temp_dir.h"

namespace tovanel {
namespace {

constexpr int kPrefectures = 10;
constexpr int kStoresEach = 20;
constexpr int kStorePauseMs = 20;

class QuietHost final : public FetchHost {
 public:
  void BeginProgress(int) override {}
  void StepPrefectureProgress() override {}
  void ReportStoreProgress(const std::string&) override {}
  void NotifyFetchEnded() override {}
};

// Every store a row of its own values and one pause; the run asks to stop after stopAfter stores.
class PacedCollector final : public StoreCollector {
 public:
  PacedCollector(TMyThread& thread, int stopAfter) : thread_(thread), stopAfter_(stopAfter) {}
  StoreListing ListStores(WorkerThread&, const std::string& prefecture) override {
    prefecture_ = prefecture;
    return StoreListing{kStoresEach, kStoresEach};
  }
  void CollectStore(WorkerThread& worker, std::size_t index) override {
    const std::string code = prefecture_ + std::to_string(index);
    worker.WriteStoreRow({code, "name " + code, "address " + code, "https://example/" + code});
    worker.Pause(kStorePauseMs);
    if (++collected_ == stopAfter_) thread_.RequestStop(StopReason::Cancel);
  }

 private:
  TMyThread& thread_;
  const int stopAfter_;
  int collected_ = 0;
  std::string prefecture_;
};

FetchSelection Selection(const std::filesystem::path& output, ResumeMode resume) {
  FetchSelection selection;
  selection.chain = scKfc;
  for (int i = 0; i < kPrefectures; ++i) {
    selection.prefectures.push_back(FromUtf8(kPrefectureNames[static_cast<std::size_t>(i)]));
  }
  selection.outputPath = output;
  selection.resume = resume;
  return selection;
}

void Run(const testing::TempDir& folder, ResumeMode resume, int stopAfter) {
  QuietHost host;
  FetchFlags flags;
  SleepPauser pauser;
  TMyThread thread(host, flags, Selection(folder.Path() / "out.csv", resume),
                   DataFolder(folder.Path()), {}, pauser);
  thread.UseCollector(std::make_unique<PacedCollector>(thread, stopAfter));
  thread.Resume();
  thread.WaitFor();
}

void ResumedRun(benchmark::State& state) {
  const int total = kPrefectures * kStoresEach;
  const int written = static_cast<int>(state.range(0)) * total / 100;
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir folder;
    Run(folder, ResumeMode::StartAfresh, written);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    Run(folder, ResumeMode::Continue, -1);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    ratio = took.count() / ((total - written) * kStorePauseMs);
  }
  state.counters["stores_left"] = total - written;
  state.counters["wall_per_pauses"] = ratio;
}
BENCHMARK(ResumedRun)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tovanel

BENCHMARK_MAIN();
