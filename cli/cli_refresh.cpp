/*
 * Runs the city-table rebuild for the command line. It reads the settings file, opens the database
 * with its password, and runs RefreshCityTable with a status line on standard error and a stop
 * check that polls the pending signal. It then prints the closing message and maps the result to a
 * FetchOutcome.
 */
#include "cli/cli_refresh.h"

#include <csignal>
#include <cstdio>

#include "cli/cli_host.h"
#include "common/ini_file.h"
#include "data/city_refresh.h"
#include "data/database.h"
#include "data/database_settings.h"
#include "fetch/engine_settings.h"

namespace tovanel {
namespace {

// Ignores the start of the run; each step redraws the one status line.
class StderrRefreshHost final : public CityRefreshHost {
 public:
  explicit StderrRefreshHost(ProgressDisplay display) : line_(stderr, display) {}
  void BeginProgress(int) override {}
  void StepProgress(int, const std::string& statusText) override { line_.Show(statusText); }
  void Finish() { line_.Finish(); }

 private:
  StatusLine line_;
};

void PrintError(const std::string& message) {
  PrintErrorLines(stderr, message);
}

// A stopped refresh is told apart by its signal: SIGHUP gives HungUp, SIGTERM Terminated, and any
// other value Interrupted.
FetchOutcome OutcomeOf(CityRefreshOutcome outcome, int signal) {
  switch (outcome) {
    case CityRefreshOutcome::Complete:
      return FetchOutcome::Complete;
    case CityRefreshOutcome::Incomplete:
      return FetchOutcome::Incomplete;
    case CityRefreshOutcome::NothingRead:
      return FetchOutcome::SiteUnreachable;
    case CityRefreshOutcome::Stopped:
      break;
  }
  if (signal == SIGHUP) return FetchOutcome::HungUp;
  return signal == SIGTERM ? FetchOutcome::Terminated : FetchOutcome::Interrupted;
}

}  // namespace

FetchOutcome RefreshCities(const DataFolder& folder, const PendingSignal& pendingSignal,
                           ProgressDisplay display) {
  const Result<IniFile> ini = IniFile::Open(folder.SettingsFile());
  if (!ini) {
    PrintError(ini.Message());
    return FetchOutcome::SettingError;
  }
  const EngineSettings settings = ReadEngineSettings(ini.Value());
  TDbConnection connection;
  connection.SetDatabase(folder.DatabaseFile(), ReadDatabasePassword(ini.Value()));
  StderrRefreshHost host(display);
  SleepPauser pauser;
  const Result<CityRefreshFigures> result = RefreshCityTable(
      connection, settings.sites.mosBurger, folder.TempFile(), pauser, host,
      [&pendingSignal] { return pendingSignal() != 0; },
      CityRefreshNetwork{settings.download, settings.retry, settings.proxy});
  // The status line is ended before any message, so the message starts on a line of its own.
  host.Finish();
  if (!result) {
    PrintError(result.Message());
    return FetchOutcome::OutputFailed;
  }
  PrintError(CityRefreshMessage(result.Value()));
  return OutcomeOf(result->outcome, pendingSignal());
}

}  // namespace tovanel
