#include <memory>
#include <optional>

#include "cli/cli_host.h"
#include "cli/command.h"
#include "cli/stop_signals.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "compare/comparing_output.h"
#include "fetch/csv_output.h"
#include "fetch/engine_settings.h"
#include "fetch/fetch_controller.h"
#include "fetch/run_journal.h"

namespace tovanel {
namespace {

FetchSelection SelectionFor(const CliOptions& options) {
  FetchSelection selection;
  selection.chain = options.chain;
  for (int index : options.prefectureIndexes) {
    selection.prefectures.push_back(FromUtf8(kPrefectureNames[static_cast<std::size_t>(index)]));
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

// --compare: the earlier file is read before anything else, so a wrong one stops the run early.
Result<OutputWrapper> ComparisonFor(const CliOptions& options,
                                    const std::shared_ptr<ComparisonSink>& sink) {
  if (!options.compare) return OutputWrapper{};
  Result<StoreFile> earlier = ReadEarlierFile(*options.compare, options.chain, ComparisonLimits());
  if (!earlier) return earlier.Err();
  return CompareRunWith(std::move(earlier).Value(), options.format, sink);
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
  {
    const StoppedBySignals stoppable(controller);
    FetchSelection selection = SelectionFor(options);
    selection.wrapOutput = wrapOutput;
    controller.Start(std::move(selection), settings, host);
    // A signal that came before the run existed stops it at once.
    if (const int early = StopSignal()) controller.RequestStop(StopReasonFor(early));
    controller.Wait();
  }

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

}  // namespace

// The comparison's earlier file is read first, before the data folder is held.
int FetchCommand::Execute(const CliOptions& options) {
  const auto sink = std::make_shared<ComparisonSink>();
  const Result<OutputWrapper> wrapOutput = ComparisonFor(options, sink);
  if (!wrapOutput) {
    PrintError(wrapOutput.Message());
    return ExitCodeFor(FetchOutcome::SettingError);
  }
  return WithDataFolderHeld([&](const DataFolder& folder) {
    return RunFetch(options, folder, wrapOutput.Value(), sink);
  });
}

}  // namespace tovanel
