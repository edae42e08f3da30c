// tovanel-cli: the same fetch as the window, for scheduled and scripted use.
#include <QCoreApplication>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/cli_refresh.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "compare/comparing_output.h"
#include "data/single_instance.h"
#include "fetch/csv_output.h"
#include "fetch/data_folder.h"
#include "fetch/engine_settings.h"
#include "fetch/fetch_controller.h"
#include "fetch/output_format.h"
#include "fetch/run_journal.h"

namespace tovanel {
namespace {

std::atomic<FetchController*> gController{nullptr};
// The signal that asked the run to stop, 0 while none did.
std::atomic<int> gStopSignal{0};

StopReason StopReasonFor(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return StopReason::Close;
    case SIGHUP:
      return StopReason::HangUp;
    default:
      return StopReason::Cancel;
  }
}

FetchOutcome OutcomeOfSignal(int signalNumber) {
  switch (StopReasonFor(signalNumber)) {
    case StopReason::Close:
      return FetchOutcome::Terminated;
    case StopReason::HangUp:
      return FetchOutcome::HungUp;
    default:
      return FetchOutcome::Interrupted;
  }
}

// Sets the termination request; a download or pause in progress is broken off.
void OnStopSignal(int signalNumber) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signalNumber);
  if (FetchController* controller = gController.load()) {
    controller->RequestStop(StopReasonFor(signalNumber));
  }
}

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A reader of standard output that goes away is a failed write, not the end of the program;
  // so is a write beyond the file size limit (ulimit -f).
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// A comparison has no run to stop: a hang-up ends it like the other two signals.
void InstallHangUpHandler() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
}

int ExitCodeForSignal(int signalNumber) {
  return ExitCodeFor(OutcomeOfSignal(signalNumber));
}

// Every line of a message, each with the program's name in front.
void PrintError(const std::string& message) {
  PrintErrorLines(stderr, message);
}

// After a failed write to standard output: true when its reader has gone (a closed pipe).
bool StandardOutputReaderGone() {
  pollfd output = {STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

// A reader that stops reading (`| head`) ends the program quietly, as the shell expects of a
// command in a pipe: by SIGPIPE, after the run has ended and cleaned up.
void EndQuietlyIfReaderGone(const std::filesystem::path& output) {
  if (output != std::filesystem::path(kStandardOutput) || !StandardOutputReaderGone()) return;
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

FetchSelection SelectionFor(const CliOptions& options) {
  FetchSelection selection;
  selection.chain = options.chain;
  for (int index : options.prefectureIndexes) {
    selection.prefectures.push_back(Sjis(kPrefectureNames[static_cast<std::size_t>(index)]));
  }
  selection.outputPath = options.output;
  selection.resume = options.resume ? ResumeMode::Continue : ResumeMode::StartAfresh;
  selection.format = options.format;
  return selection;
}

// The summary line, with the counts of the comparison when the run compared its rows.
void PrintReport(const FetchReport& report, const std::optional<RunComparison>& comparison) {
  if (report.outcome != FetchOutcome::Complete) PrintError(MessageFor(report).text);
  if (comparison && !comparison->error.empty()) PrintError(comparison->error);
  std::string line = SummaryLine(report);
  if (comparison) line += "、変更点 " + ChangeCountsText(comparison->counts);
  if (comparison && !comparison->reportPath.empty() && comparison->error.empty())
    line += "（" + comparison->reportPath.string() + "）";
  if (comparison && comparison->reportNotWritten) {
    line += "（一覧は書き込みましたが、変更点のファイルは書き込めませんでした）";
  }
  PrintError(line);
}

// The limits of what a comparison reads, from the data folder's settings.
CompareLimits ComparisonLimits() {
  const DataFolder folder(DataFolder::ExecutableFolder());
  return ReadCompareLimits(IniFile::Load(folder.SettingsFile()));
}

// --compare: the earlier file is read before anything else, so a wrong one stops the run early.
Result<OutputWrapper> ComparisonFor(const CliOptions& options,
                                    const std::shared_ptr<ComparisonSink>& sink) {
  if (!options.compare) return OutputWrapper{};
  Result<StoreFile> earlier = ReadEarlierFile(*options.compare, options.chain, ComparisonLimits());
  if (!earlier) return earlier.Err();
  return CompareRunWith(std::move(earlier).Value(), options.format, sink);
}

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
    return ExitCodeForSignal(gStopSignal.load());
  }
  if (const Result<void> written =
          WriteChangeReport(comparison.Value(), options.format, options.output);
      !written) {
    EndQuietlyIfReaderGone(options.output);
    PrintError(written.Message());
    return ExitCodeFor(FetchOutcome::OutputFailed);
  }
  if (gStopSignal.load() == 0) {
    PrintError("比較: " + ChangeCountsText(comparison.Value().counts) + "、出力 " +
               options.output.string());
  }
  return 0;
}

// --resume: the state beside the output must be of this chain and these prefectures.
Result<void> CheckResumable(const CliOptions& options) {
  if (!options.resume) return {};
  if (!HasUnfinishedRun(options.output)) {
    PrintError("前回の続きの記録がないため、最初から取得します。");
    return {};
  }
  RunJournal journal;
  return journal.Load(options.output, IdentityOf(SelectionFor(options)));
}

// --failed-list FILE: the stores that could not be read, as UTF-8 CSV.
Result<void> WriteFailedList(const CliOptions& options, const RunFigures& figures) {
  if (!options.failedList) return {};
  return WriteCsvFile(*options.failedList, FailedStoreRows(figures), CsvEncoding::Utf8WithBom);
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
int RunDiff(const CliOptions& options) {
  InstallHangUpHandler();
  if (const int early = gStopSignal.load()) return StopOfDiff(early);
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
    if (const int signalNumber = gStopSignal.load()) {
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
  if (const int signalNumber = gStopSignal.load()) {
    // A report that replaced an earlier one is whole: removing it would lose both.
    std::error_code ignored;
    if (options.output != std::filesystem::path(kStandardOutput) && !reportExisted) {
      std::filesystem::remove(options.output, ignored);
    }
    return StopOfDiff(signalNumber);
  }
  return exitCode;
}

int RunFetch(const CliOptions& options, const DataFolder& folder, const OutputWrapper& wrapOutput,
             const std::shared_ptr<ComparisonSink>& sink) {
  const Result<IniFile> ini = IniFile::Open(folder.SettingsFile());
  if (!ini) {
    PrintError(ini.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  const EngineSettings settings = ReadEngineSettings(ini.Value());
  if (const Result<void> sites = CheckSiteSettings(options.chain, settings.sites); !sites) {
    PrintError(sites.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  const bool toStandardOutput = options.output == std::filesystem::path(kStandardOutput);
  if (const Result<void> output = toStandardOutput ? Result<void>() : PrepareOutput(options.output);
      !output) {
    PrintError(output.Message());
    return ExitCodeFor(FetchOutcome::OutputFailed);
  }
  if (Result<void> resumable = CheckResumable(options); !resumable) {
    PrintError(resumable.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  CliHost host(stderr, options.progress);
  SleepPauser pauser;
  FetchController controller(folder, pauser);
  gController.store(&controller);
  FetchSelection selection = SelectionFor(options);
  selection.wrapOutput = wrapOutput;
  controller.Start(std::move(selection), settings, host);
  // A signal that came before the run existed stops it at once.
  if (const int early = gStopSignal.load()) controller.RequestStop(StopReasonFor(early));
  controller.Wait();
  gController.store(nullptr);

  const FetchReport report = controller.Report();
  if (report.outcome == FetchOutcome::OutputFailed) EndQuietlyIfReaderGone(options.output);
  const std::optional<RunComparison> comparison = wrapOutput ? sink->Get() : std::nullopt;
  PrintReport(report, comparison);
  if (Result<void> listed = WriteFailedList(options, report.figures); !listed) {
    PrintError(listed.Message());
    return ExitCodeFor(FetchOutcome::OutputFailed);
  }
  // A report that could not be written is an output that failed, whatever the list's end.
  if (comparison && comparison->reportNotWritten) return ExitCodeFor(FetchOutcome::OutputFailed);
  return ExitCodeFor(report.outcome);
}

int Run(int argc, char** argv) {
  InstallStopHandlers();  // first: a signal during start-up is handled like a later one
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tovanel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TOVANEL_VERSION));
  const CliParseResult parsed = ParseCliOptions(QCoreApplication::arguments());
  if (!parsed.options) {
    PrintError(parsed.error);
    PrintError("詳しくは tovanel-cli --help を見てください。");
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  const CliOptions& options = *parsed.options;
  if (options.command == CliOptions::Command::Help) {
    std::fputs(CliUsage().c_str(), stdout);
    return 0;
  }
  if (options.command == CliOptions::Command::Version) {
    std::printf("tovanel-cli %s\n", TOVANEL_VERSION);
    return 0;
  }
  // A comparison writes no file of the data folder, so it runs beside a fetch.
  if (options.command == CliOptions::Command::Diff) return RunDiff(options);
  const auto sink = std::make_shared<ComparisonSink>();
  const Result<OutputWrapper> wrapOutput = ComparisonFor(options, sink);
  if (!wrapOutput) {
    PrintError(wrapOutput.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  if (const int early = gStopSignal.load()) return ExitCodeFor(OutcomeOfSignal(early));
  const DataFolder folder(DataFolder::ExecutableFolder());
  SingleInstanceGuard guard = SingleInstanceGuard::ForDataFolder(folder.Db());
  if (const Result<void> claimed = guard.TryAcquire(); !claimed) {
    PrintError(claimed.Message());
    return ExitCodeFor(FetchOutcome::OtherInstance);
  }
  if (options.command == CliOptions::Command::RefreshCities) {
    return ExitCodeFor(RefreshCities(
        folder, [] { return gStopSignal.load(); }, options.progress));
  }
  return RunFetch(options, folder, wrapOutput.Value(), sink);
}

}  // namespace
}  // namespace tovanel

int main(int argc, char** argv) {
  return tovanel::Run(argc, argv);
}
