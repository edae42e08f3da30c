// Faults around a run rather than in a site: a second run on the same program folder, an output
// that is no regular file, data files that are folders, signals during the city refresh.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "data/database.h"
#include "data/single_instance.h"
#include "tests/faults/fault_sites.h"
#include "tests/faults/parallel.h"
#include "tests/support/database_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

using testing::DbRows;
using testing::SelectRows;

constexpr const char* kPassword = "tv5820";

void WaitForRequest(const FaultServer& server, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.Requests(path) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A desktop start and a scheduled run have different environments (another runtime folder) but
// share the program folder: the second start must not run beside the first.
TEST(Faults, ASecondRunOnTheSameProgramFolderExitsWithOne) {
  FaultSites sites;
  sites.mos.Break("/data/shop/shop.json", Fault::Delay);
  TempDir folder;
  TempDir otherRuntime;
  CliRunOptions first;
  first.programFolder = folder.Path().string();
  first.iniContent = sites.Ini();
  first.args = TokyoRun(scMosBurger);
  auto running = std::async(std::launch::async, [&] { return RunCli(first); });
  WaitForRequest(sites.mos, "/data/shop/shop.json");

  CliRunOptions second = first;
  second.iniContent.clear();  // the first run's file stays
  second.runtimeDir = otherRuntime.Path().string();
  second.outputName = "second.csv";
  const CliRun run = RunCli(second);
  EXPECT_EQ(run.exitCode, 1) << run.stdErr;
  EXPECT_NE(run.stdErr.find(kAlreadyRunningMessage), std::string::npos) << run.stdErr;
  EXPECT_FALSE(run.outputExists);

  const CliRun firstRun = running.get();
  EXPECT_EQ(firstRun.exitCode, 0) << firstRun.stdErr;
  EXPECT_EQ(CsvFaults(firstRun.csv, scMosBurger), "");
  EXPECT_EQ(sites.mos.Requests(), 1);
}

// Only a regular file is replaced: a device node or a FIFO is an output error, left as it was,
// and found before the first request.
TEST(Faults, AnOutputThatIsADeviceNodeOrAFifoIsLeftAsItWas) {
  TempDir elsewhere;
  const auto fifo = elsewhere.Path() / "stores.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& output : {std::filesystem::path("/dev/null"), fifo}) {
    SCOPED_TRACE(output.string());
    FaultSites sites;
    CliRunOptions options;
    options.iniContent = sites.Ini();
    options.args = {"--chain", "mos", "--prefecture", "東京都", "--output", output.string()};
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, 5) << run.stdErr;
    EXPECT_NE(run.stdErr.find("通常のファイルではありません"), std::string::npos) << run.stdErr;
    EXPECT_EQ(sites.mos.Requests(), 0);
  }
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A file the program reads or writes in db/ that is a folder: a message that names it, never an
// abort, and the folder stays.
TEST(Faults, DataFilesThatAreFoldersGiveAMessage) {
  struct Case {
    std::string folderName;
    StoreChain chain;
    std::vector<std::string> args;  // empty: a 東京都 run of the chain
  };
  const std::vector<Case> cases = {
      {"qrn.ini", scMosBurger, {}},  {"qrn.ini", scMosBurger, {"--refresh-cities"}},
      {"tmp.dat", scKfc, {}},        {"tmp.dat", scMcDonalds, {}},
      {"tmp2.dat", scMosBurger, {}}, {"tmp.dat", scMosBurger, {"--refresh-cities"}},
  };
  std::vector<CliRun> runs(cases.size());
  ForEachInParallel(cases.size(), [&](std::size_t index) {
    const Case& c = cases[index];
    FaultSites sites;
    CliRunOptions options;
    options.iniContent = sites.Ini();
    options.args = c.args.empty() ? TokyoRun(c.chain) : c.args;
    options.prepare = [&c](const std::string& folder) {
      std::filesystem::remove(folder + "/db/" + c.folderName);
      std::filesystem::create_directory(folder + "/db/" + c.folderName);
      std::filesystem::create_directory(folder + "/db/" + c.folderName + "/inside");
      ASSERT_TRUE(CreateCityDatabase(folder + "/db/qrn_data.db", kPassword));
    };
    runs[index] = RunCli(options);
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    const CliRun& run = runs[index];
    SCOPED_TRACE(c.folderName + " " + ::testing::PrintToString(c.args));
    EXPECT_NE(run.exitCode, 134) << run.stdErr;
    EXPECT_NE(run.exitCode, 0) << run.stdErr;
    EXPECT_LT(run.exitCode, 128) << run.stdErr;
    EXPECT_NE(run.stdErr.find(c.folderName), std::string::npos) << run.stdErr;
    EXPECT_NE(run.stdErr.find("フォルダ"), std::string::npos) << run.stdErr;
    EXPECT_EQ(run.stdErr.find("terminate called"), std::string::npos) << run.stdErr;
    if (run.outputExists) {
      EXPECT_EQ(CsvFaults(run.csv, c.chain), "");
    }
  }
}

std::string CityPage(int prefecture) {
  return "<form>\n<select name=\"c\" class=\"city\">\n<option value=\"\">選択</option>\n"
         "<option value=\"" +
         std::to_string(prefecture * 1000 + 1) + "\">新しい市</option>\n</select>\n</form>\n";
}

// A signal during the city refresh stops it with 130 or 143 and keeps the old table.
TEST(Faults, SignalsDuringTheCityRefreshKeepTheOldTable) {
  for (const auto& [signal, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(exitCode);
    FaultSites sites;
    for (int prefecture = 1; prefecture <= 47; ++prefecture) {
      char path[16];
      std::snprintf(path, sizeof path, "/shop/%02d/", prefecture);
      sites.mos.Serve(path, CityPage(prefecture));
    }
    TempDir folder;
    CliRunOptions options;
    options.programFolder = folder.Path().string();
    options.iniContent = sites.Ini();
    options.args = {"--refresh-cities"};
    const std::string database = (folder.Db() / "qrn_data.db").string();
    options.prepare = [&](const std::string&) {
      ASSERT_TRUE(CreateCityDatabase(database, kPassword));
      TDbConnection connection;
      connection.SetDatabase(database, kPassword);
      ASSERT_TRUE(connection.Exec("INSERT INTO T02_CITY VALUES (5, 'old', '古い市')"));
    };
    options.whileRunning = [&sites, signal = signal](int pid) {
      WaitForRequest(sites.mos, "/shop/03/");
      kill(pid, signal);
    };
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, exitCode) << run.stdErr;
    EXPECT_LT(sites.mos.Requests(), 10);
    EXPECT_EQ(LeftInDb(run), std::vector<std::string>{});
    TDbConnection connection;
    connection.SetDatabase(database, kPassword);
    const Result<DbRows> rows =
        SelectRows(connection, "SELECT AreaID, CityID, CityName FROM T02_CITY");
    ASSERT_TRUE(rows) << rows.Message();
    EXPECT_EQ(rows.Value(), (DbRows{{"5", "old", "古い市"}}));
  }
}

}  // namespace
}  // namespace tovanel::testing
