#include "cli/cli_refresh.h"

#include <unistd.h>

#include <cstdio>

#include "app/city_refresh.h"
#include "app/database.h"
#include "common/ini_file.h"
#include "fetch/engine_settings.h"

namespace tovanel {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitDatabaseUnusable = 5;

class StderrRefreshHost final : public CityRefreshHost {
 public:
  StderrRefreshHost() : terminal_(isatty(fileno(stderr)) == 1) {}
  void BeginProgress(int) override {}
  void StepProgress(int, const std::string& statusText) override {
    std::fprintf(stderr, terminal_ ? "\r%s\x1b[K" : "%s\n", statusText.c_str());
    std::fflush(stderr);
  }
  void Finish() const {
    if (terminal_) std::fputs("\n", stderr);
  }

 private:
  bool terminal_;
};

}  // namespace

int RefreshCities(const DataFolder& folder) {
  const EngineSettings settings = ReadEngineSettings(IniFile::Load(folder.SettingsFile()));
  TDbConnection connection;
  connection.SetDatabase(folder.DatabaseFile(), settings.databasePassword);
  StderrRefreshHost host;
  SleepPauser pauser;
  const CityRefreshResult result =
      RefreshCityTable(connection, settings.sites.mosBurger, folder.TempFile(), pauser, host);
  if (!result.error.empty()) {
    std::fprintf(stderr, "データベースを開けませんでした: %s (%s)\n", result.error.c_str(),
                 folder.DatabaseFile().c_str());
    return kExitDatabaseUnusable;
  }
  host.Finish();
  std::fprintf(stderr, "完了 (%d件)\n", result.rowsInserted);
  return kExitDone;
}

}  // namespace tovanel
