// tovanel-cli as a user runs it: a temporary program folder with its own db/qrn.ini, a local
// site, and the exit code, standard error and file it leaves.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "data/single_instance.h"
#include "common/text.h"
#include "fetch/csv_output.h"
#include "tests/support/cli_runner.h"
#include "tests/support/engine_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::CliRun;
using testing::CliRunOptions;
using testing::RunCli;
using testing::RunCliInTempFolder;
using testing::TestServer;

// A data file in the chain's one-line layout: `count` stores of 東京都 whose pref_na stands eight
// items after the record's first item, behind a leading block that is never a store.
std::string MosDataFile(int count) {
  std::string line = "[{\"head\": 0, \"h1\": 0, \"h2\": 0, \"h3\": 0, \"h4\": 0, \"h5\": 0";
  for (int i = 1; i <= count; ++i) {
    const std::string code = std::to_string(1000 + i);
    line += "}, {\"id\": " + std::to_string(i) + ", \"shop_cd\": \"" + code +
            "\", \"name\": \"モス店" + std::to_string(i) +
            "\", \"zip1\": \"100\", \"zip2\": \"0005\", \"k1\": 0, \"k2\": 0, \"k3\": 0, "
            "\"pref_na\": \"東京都\", \"sort\": " +
            std::to_string(i);
  }
  return line + "}]\n";
}

std::string SitesIni(const std::string& base) {
  return "[Sites]\r\nMcDonalds=" + base + "\r\nMosBurger=" + base + "\r\nKfcSearch=" + base +
         "\r\nKfcList=" + base + "\r\n";
}

std::string Header(StoreChain chain) {
  return BuildCsvLine(HeaderRow(chain));
}

TEST(CliUsage, RejectsWrongCommandLinesWithExitTwo) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--chain", "burger", "--prefecture", "東京都", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "48", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "東京", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "東京都"},
      {"--chain", "mos", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "1", "--all-prefectures", "--output", "{out}"},
      {"--chain", "mos", "--prefecture"},
      {"--frobnicate"},
      {"--refresh-cities", "--chain", "mos"},
  };
  for (const auto& args : wrong) {
    const CliRun run = RunCliInTempFolder("", args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.stdErr.find("--help"), std::string::npos) << run.stdErr;
    EXPECT_TRUE(run.csv.empty());
  }
  const CliRun help = RunCliInTempFolder("", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.stdOut.find("使い方"), std::string::npos);
  EXPECT_EQ(RunCliInTempFolder("", {"--version"}).stdOut, "tovanel-cli 1.0.0\n");
}

TEST(CliFetch, ExitCodesFollowTheOutcome) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(1));
  TestServer empty;
  empty.Serve("/data/shop/shop.json", "[]\n");
  struct Case {
    std::string ini;
    std::vector<std::string> args;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {SitesIni(site.BaseUrl()), {"--chain", "mos", "--prefecture", "13", "--output", "{out}"}, 0},
      {SitesIni(empty.BaseUrl()), {"--chain", "mos", "--prefecture", "13", "--output", "{out}"}, 3},
      {"[Sites]\nKfcList=\n", {"--chain", "kfc", "--prefecture", "東京都", "--output", "{out}"}, 2},
      {"[Sites]\nMosBurger=ftp://127.0.0.1\n",
       {"--chain", "mos", "--prefecture", "13", "--output", "{out}"},
       2},
      {SitesIni("http://127.0.0.1:1"),
       {"--chain", "mos", "--prefecture", "1", "--output", "{out}"},
       4},
      {SitesIni(site.BaseUrl()),
       {"--chain", "mos", "--prefecture", "13", "--output", "/nonexistent-folder/x.csv"},
       5},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCliInTempFolder(c.ini, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << run.stdErr;
    EXPECT_FALSE(run.tempFilesLeft);
  }
}

TEST(CliFetch, WritesExactlyAtThePathGivenAndShowsPlainProgressLines) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(1));
  CliRunOptions options;
  options.iniContent = SitesIni(site.BaseUrl());
  options.outputName = "stores.txt";  // no ".csv" is added
  options.existingOutput = std::string(10000, 'x');
  options.args = {"--chain",      "mos",    "--prefecture", "東京都",
                  "--prefecture", "北海道", "--output",     "{out}"};
  const CliRun run = RunCli(options);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const auto firstRow = run.csv.find("\r\n") + 2;
  EXPECT_EQ(run.csv.substr(0, firstRow), Header(scMosBurger));
  EXPECT_EQ(ToUtf8(run.csv.substr(firstRow, 16)), "\"1001\",\"モス店1\"");
  // Prefectures run in list order whatever the order given; plain lines when not a terminal.
  const auto hokkaido =
      run.stdErr.find("[##########----------] 1/2 モスバーガー店舗 - 北海道 : 0/0件 取得中\n");
  const auto tokyo =
      run.stdErr.find("[####################] 2/2 モスバーガー店舗 - 東京都 : 1/1件 取得中\n");
  EXPECT_NE(hokkaido, std::string::npos) << run.stdErr;
  EXPECT_NE(tokyo, std::string::npos) << run.stdErr;
  EXPECT_LT(hokkaido, tokyo);
  EXPECT_EQ(site.CountRequests("/data/shop/shop.json"), 1);
}

TEST(CliFetch, SigintEndsWith130AndSigtermWith143KeepingTheRowsWritten) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(40));  // 300 ms after each store: 12 s in all
  for (const auto& [signal, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    CliRunOptions options;
    options.iniContent = SitesIni(site.BaseUrl());
    options.args = {"--chain", "mos", "--prefecture", "東京都", "--output", "{out}"};
    options.whileRunning = [signal = signal](int pid) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      kill(pid, signal);
    };
    const auto started = std::chrono::steady_clock::now();
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, exitCode) << run.stdErr;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
    const auto rows = testing::ParseCsv(run.csv);
    EXPECT_GE(rows.size(), 2u);
    EXPECT_LT(rows.size(), 41u);
    EXPECT_EQ(run.csv.substr(run.csv.size() - 2), "\r\n");  // rows are whole
    EXPECT_FALSE(run.tempFilesLeft);
  }
}

TEST(CliFetch, ASecondInstanceExitsWithOne) {
  testing::TempDir runtime;
  SingleInstanceGuard first(runtime.Path() / "Quarn_Search");
  ASSERT_TRUE(first.TryAcquire());
  CliRunOptions options;
  options.runtimeDir = runtime.Path().string();
  options.args = {"--chain", "mos", "--prefecture", "13", "--output", "{out}"};
  const auto started = std::chrono::steady_clock::now();
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(run.csv.empty());
  first.Release();
  EXPECT_EQ(RunCli(options).exitCode, 4);  // free again: it runs (and finds no site)
}

}  // namespace
}  // namespace tovanel
