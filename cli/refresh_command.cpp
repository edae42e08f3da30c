#include <cstdio>

#include "cli/cli_host.h"
#include "cli/command.h"
#include "cli/stop_signals.h"
#include "common/ini_file.h"
#include "data/city_refresh.h"
#include "data/database.h"
#include "data/database_settings.h"
#include "fetch/engine_settings.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

class StderrRefreshHost final : public CityRefreshHost {
 public:
  explicit StderrRefreshHost(ProgressDisplay display) : line_(stderr, display) {}
  void BeginProgress(int) override {}
  void StepProgress(int, const std::string& statusText) override { line_.Show(statusText); }
  void Finish() { line_.Finish(); }

 private:
  StatusLine line_;
};

// Complete; Incomplete when some prefectures failed (the new table is kept); SiteUnreachable
// when none gave a city (the old table is kept); SettingError when db/qrn.ini cannot be read;
// OutputFailed when the database fails; Interrupted or Terminated on a signal (the old table is
// kept). The closing message goes to standard error.
FetchOutcome RefreshCities(const DataFolder& folder, ProgressDisplay display) {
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
  // The signal is polled before and after every prefecture.
  const Result<CityRefreshFigures> result = RefreshCityTable(
      connection, settings.sites.mosBurger, folder.TempFile(), pauser, host,
      [] { return StopSignal() != 0; },
      CityRefreshNetwork{settings.download, settings.retry, settings.proxy});
  host.Finish();
  if (!result) {
    PrintError(result.Message());
    return FetchOutcome::OutputFailed;
  }
  PrintError(CityRefreshMessage(result.Value()).text);
  return OutcomeOf(result->outcome, StopReasonFor(StopSignal()));
}

}  // namespace

int RefreshCitiesCommand::Execute(const CliOptions& options) {
  return WithDataFolderHeld([&options](const DataFolder& folder) {
    return ExitCodeFor(RefreshCities(folder, options.progress));
  });
}

}  // namespace tovanel
