/*
 * Helpers the commands share: ending by SIGPIPE when the reader of standard output has gone,
 * reading the comparison limits, and running work while the data folder is held.
 */
#include "cli/command.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "cli/cli_host.h"
#include "cli/stop_signals.h"
#include "common/ini_file.h"
#include "data/single_instance.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

// After a failed write to standard output: true when its reader has gone (a closed pipe).
bool StandardOutputReaderGone() {
  // A zero timeout only inspects the descriptor; a pipe whose reader closed reports POLLERR or
  // POLLHUP.
  pollfd output = {STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

void EndQuietlyIfReaderGone(const std::filesystem::path& output) {
  if (output != std::filesystem::path(kStandardOutput) || !StandardOutputReaderGone()) return;
  // The default action is restored first, so raising SIGPIPE ends the process and the shell sees
  // death by that signal.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

CompareLimits ComparisonLimits() {
  const DataFolder folder(DataFolder::ExecutableFolder());
  return ReadCompareLimits(IniFile::Load(folder.SettingsFile()));
}

int WithDataFolderHeld(const std::function<int(const DataFolder&)>& work) {
  if (const int early = StopSignal()) return ExitCodeFor(OutcomeOfSignal(early));
  const DataFolder folder(DataFolder::ExecutableFolder());
  // The guard lives until work returns, so the folder stays held for the whole run.
  SingleInstanceGuard guard = SingleInstanceGuard::ForDataFolder(folder.Db());
  if (const Result<void> claimed = guard.TryAcquire(); !claimed) {
    PrintError(claimed.Message());
    return ExitCodeFor(FetchOutcome::OtherInstance);
  }
  return work(folder);
}

}  // namespace tovanel
