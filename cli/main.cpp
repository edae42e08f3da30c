// tovanel-cli: the same fetch as the window, for scheduled and scripted use.
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <system_error>

#include "app/single_instance.h"
#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/cli_refresh.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "fetch/data_folder.h"
#include "fetch/engine_settings.h"
#include "fetch/unithread.h"

namespace tovanel {
namespace {

enum ExitCode {
  kExitRowsWritten = 0,
  kExitOtherInstance = 1,
  kExitUsage = 2,
  kExitNoStores = 3,
  kExitUnreachable = 4,
  kExitWriteFailed = 5,
  kExitInterrupted = 130,
};

std::atomic<TMyThread*> gWorker{nullptr};
std::atomic<bool> gInterrupted{false};

// Sets the termination request; the run then ends after its current download or pause.
void OnInterrupt(int) {
  gInterrupted.store(true);
  if (TMyThread* worker = gWorker.load()) worker->Terminate();
}

void InstallInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void PrintError(const std::string& message) {
  PrintErrorLines(stderr, message);
}

int ExitCodeFor(int fetchResult) {
  switch (fetchResult) {
    case kFetchRowsWritten:
      return kExitRowsWritten;
    case kFetchSiteUnreachable:
      return kExitUnreachable;
    case kFetchWriteFailed:
      return kExitWriteFailed;
    default:
      return kExitNoStores;
  }
}

void ReportResult(int fetchResult, const std::filesystem::path& output) {
  switch (fetchResult) {
    case kFetchRowsWritten:
      PrintError("店舗情報の取得が完了しました: " + output.string());
      break;
    case kFetchSiteUnreachable:
      PrintError(
          "サイトへのアクセスができませんでした。しばらく時間を置いてから再度実行してください。");
      break;
    case kFetchWriteFailed:
      PrintError(
          "CSVファイルに書き込めませんでした。保存先の空き容量とアクセス権を確認してください。");
      break;
    default:
      PrintError("該当する店舗情報は見つかりませんでした。");
      break;
  }
}

bool RemoveExistingOutput(const std::filesystem::path& output) {
  std::error_code error;
  std::filesystem::remove(output, error);
  return !error;
}

int RunFetch(const CliOptions& options, const DataFolder& folder) {
  if (!RemoveExistingOutput(options.output)) {
    PrintError("選択されたファイルが他のアプリケーションで使用中の為開くことができませんでした: " +
               options.output.string());
    return kExitWriteFailed;
  }
  const EngineSettings settings = ReadEngineSettings(IniFile::Load(folder.SettingsFile()));
  FetchSelection selection;
  selection.chain = options.chain;
  for (int index : options.prefectureIndexes) {
    selection.prefectures.push_back(Sjis(kPrefectureNames[static_cast<std::size_t>(index)]));
  }
  selection.outputPath = options.output;

  CliHost host(stderr, options.progress);
  FetchFlags flags;
  SleepPauser pauser;
  TMyThread worker(true, host, flags, selection, folder, settings.sites, pauser);
  gWorker.store(&worker);
  if (gInterrupted.load()) worker.Terminate();
  worker.Resume();
  worker.WaitFor();
  gWorker.store(nullptr);

  if (gInterrupted.load()) {
    PrintError("中断しました。");
    return kExitInterrupted;
  }
  ReportResult(flags.FetchResult.load(), options.output);
  return ExitCodeFor(flags.FetchResult.load());
}

int Run(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tovanel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TOVANEL_VERSION));
  const CliParseResult parsed = ParseCliOptions(QCoreApplication::arguments());
  if (!parsed.options) {
    PrintError(parsed.error);
    PrintError("詳しくは tovanel-cli --help を見てください。");
    return kExitUsage;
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
  const bool writesOutput =
      options.command == CliOptions::Command::Fetch || options.command == CliOptions::Command::Diff;
  if (writesOutput && options.output != std::filesystem::path(kStandardOutput)) {
    if (const Result<void> target = CheckOutputIsNotFolder(options.output); !target) {
      PrintError(target.Message());
      return kExitWriteFailed;
    }
  }
  if (options.command == CliOptions::Command::Diff) {
    PrintError("--diff はこの版ではまだ使えません。");
    return kExitUsage;
  }
  SingleInstanceGuard guard;
  if (!guard.TryAcquire()) {
    PrintError("Tovanelは既に実行中です。");
    return kExitOtherInstance;
  }
  InstallInterruptHandlers();
  const DataFolder folder(DataFolder::ExecutableFolder());
  if (options.command == CliOptions::Command::RefreshCities)
    return RefreshCities(folder, options.progress);
  return RunFetch(options, folder);
}

}  // namespace
}  // namespace tovanel

int main(int argc, char** argv) {
  return tovanel::Run(argc, argv);
}
