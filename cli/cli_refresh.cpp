#include "cli/cli_refresh.h"

#include <cstdio>

#include "app/city_refresh.h"
#include "app/database.h"
#include "cli/cli_host.h"
#include "common/ini_file.h"
#include "fetch/engine_settings.h"

namespace tovanel {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitDatabaseUnusable = 5;

class StderrRefreshHost final : public CityRefreshHost {
 public:
  explicit StderrRefreshHost(ProgressDisplay display) : line_(stderr, display) {}
  void BeginProgress(int) override {}
  void StepProgress(int, const std::string& statusText) override { line_.Show(statusText); }
  void Finish() { line_.Finish(); }

 private:
  StatusLine line_;
};

}  // namespace

int RefreshCities(const DataFolder& folder, ProgressDisplay display) {
  const EngineSettings settings = ReadEngineSettings(IniFile::Load(folder.SettingsFile()));
  TDbConnection connection;
  connection.SetDatabase(folder.DatabaseFile(), settings.databasePassword);
  StderrRefreshHost host(display);
  SleepPauser pauser;
  const CityRefreshResult result =
      RefreshCityTable(connection, settings.sites.mosBurger, folder.TempFile(), pauser, host);
  if (!result.error.empty()) {
    PrintErrorLines(stderr, "データベースを開けませんでした: " + result.error + " (" +
                                folder.DatabaseFile().string() + ")");
    return kExitDatabaseUnusable;
  }
  host.Finish();
  std::fprintf(stderr, "完了 (%d件)\n", result.rowsInserted);
  return kExitDone;
}

}  // namespace tovanel
