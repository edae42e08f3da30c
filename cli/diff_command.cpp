#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include "cli/cli_host.h"
#include "cli/command.h"
#include "cli/stop_signals.h"
#include "compare/change_report.h"
#include "compare/store_compare.h"
#include "compare/store_file.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

// How far a --diff has come: a signal ends it at once while it reads and compares, and lets a
// report that is being written finish before it is removed.
enum class DiffStage { Reading, Writing, Stopped };

int StopOfDiff(int signalNumber) {
  PrintError("比較を中断しました。変更点のファイルは残していません。");
  return ExitCodeForSignal(signalNumber);
}

int CompareFiles(const CliOptions& options, const CompareLimits& limits,
                 std::atomic<DiffStage>& stage) {
  Result<StoreFile> earlier = ReadStoreFile(options.diffEarlier, limits);
  Result<StoreFile> newer = earlier ? ReadStoreFile(options.diffNewer, limits) : earlier;
  if (!newer) {
    PrintError(newer.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  const Result<StoreComparison> comparison =
      CompareStores(earlier.Value(), newer.Value(), CoverageOfFile(newer.Value()));
  if (!comparison) {
    PrintError(comparison.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  // From here on a signal waits for the report, which is then removed.
  if (DiffStage reading = DiffStage::Reading;
      !stage.compare_exchange_strong(reading, DiffStage::Writing)) {
    return ExitCodeForSignal(StopSignal());
  }
  if (const Result<void> written =
          WriteChangeReport(comparison.Value(), options.format, options.output);
      !written) {
    EndQuietlyIfReaderGone(options.output);
    PrintError(written.Message());
    return ExitCodeFor(FetchOutcome::OutputFailed);
  }
  if (StopSignal() == 0) {
    PrintError("比較: " + ChangeCountsText(comparison.Value().counts) + "、出力 " +
               options.output.string());
  }
  return 0;
}

int CompareFilesInMemory(const CliOptions& options, const CompareLimits& limits,
                         std::atomic<DiffStage>& stage) {
  try {
    return CompareFiles(options, limits, stage);
  } catch (const std::bad_alloc&) {
    PrintError("メモリが足りないため、比較を続けられませんでした。");
    return ExitCodeFor(FetchOutcome::SettingError);
  }
}

// --diff: two files compared without fetching; the report in the format of --format. The work
// runs on a thread of its own so that a signal can end it in the middle of a large file.
}  // namespace

int DiffCommand::Execute(const CliOptions& options) {
  InstallHangUpHandler();
  if (const int early = StopSignal()) return StopOfDiff(early);
  const CompareLimits limits = ComparisonLimits();
  std::error_code unknown;
  const bool reportExisted = std::filesystem::exists(options.output, unknown);
  std::atomic<DiffStage> stage{DiffStage::Reading};
  std::atomic<bool> finished{false};
  int exitCode = 0;
  std::thread worker([&] {
    exitCode = CompareFilesInMemory(options, limits, stage);
    finished.store(true);
  });
  while (!finished.load()) {
    if (const int signalNumber = StopSignal()) {
      DiffStage reading = DiffStage::Reading;
      if (stage.compare_exchange_strong(reading, DiffStage::Stopped)) {
        // Nothing has been written: end without waiting for the files to be read.
        const int code = StopOfDiff(signalNumber);
        std::fflush(stderr);
        std::_Exit(code);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  worker.join();
  if (const int signalNumber = StopSignal()) {
    // A report that replaced an earlier one is whole: removing it would lose both.
    std::error_code ignored;
    if (options.output != std::filesystem::path(kStandardOutput) && !reportExisted) {
      std::filesystem::remove(options.output, ignored);
    }
    return StopOfDiff(signalNumber);
  }
  return exitCode;
}

}  // namespace tovanel
