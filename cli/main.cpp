// tovanel-cli: the same fetch as the window, for scheduled and scripted use.
#include <QCoreApplication>

#include <memory>

#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/stop_signals.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

std::unique_ptr<Command> CommandFor(CliOptions::Command command) {
  switch (command) {
    case CliOptions::Command::Help:
      return std::make_unique<HelpCommand>();
    case CliOptions::Command::Version:
      return std::make_unique<VersionCommand>();
    case CliOptions::Command::Diff:
      return std::make_unique<DiffCommand>();
    case CliOptions::Command::RefreshCities:
      return std::make_unique<RefreshCitiesCommand>();
    case CliOptions::Command::Fetch:
      break;
  }
  return std::make_unique<FetchCommand>();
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
  return CommandFor(parsed.options->command)->Execute(*parsed.options);
}

}  // namespace
}  // namespace tovanel

int main(int argc, char** argv) {
  return tovanel::Run(argc, argv);
}
