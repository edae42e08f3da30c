// Each way a run of tovanel-cli can end, against local sites: the exit code, what standard error
// says, and the file (or the city table) it leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "data/database.h"
#include "tests/faults/fault_sites.h"
#include "tests/faults/parallel.h"
#include "tests/kfc/kfc_test_data.h"
#include "tests/support/database_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

using testing::DbRows;
using testing::SelectRows;

// The key that both the refresh cases' prepare step (when it creates the city database) and
// CityTable (when it reads it back) use; the two must match or the read fails.
constexpr const char* kPassword = "tv5820";
// The one row that CityRefresh inserts, as AreaID, CityID and CityName strings in the order
// CityTable selects them; a refresh that fails must leave exactly this table.
const DbRows kOldTable = {{"5", "old", "古い市"}};

// One case's own fault sites, program folder and run options; each case builds its own, so cases
// running side by side share no server and no folder.
struct Context {
  FaultSites sites;
  TempDir folder;
  CliRunOptions options;
};

// One row of the outcome table: a chain, optional changes to the default run, the expected exit
// code, text expected on standard error, and an optional check run after the common ones.
struct OutcomeCase {
  std::string name;
  StoreChain chain;
  std::function<void(Context&)> setUp;  // after the defaults: a 東京都 run over whole sites
  int exitCode;
  std::vector<std::string> says;  // on standard error; "{site}" is the address set by setUp
  std::function<void(const CliRun&, Context&)> check = {};
};

// Replaces only the first "{site}" in the text; 6 is that marker's length. A part without the
// marker comes back unchanged.
std::string Replaced(std::string text, const std::string& site) {
  if (const auto at = text.find("{site}"); at != std::string::npos) text.replace(at, 6, site);
  return text;
}

// Reads T02_CITY from the folder's db/qrn_data.db in rowid order, so a change in the order also
// shows as a difference. A failed query records a failure and gives an empty table, which then
// fails the comparison as well.
DbRows CityTable(const std::filesystem::path& folder) {
  TDbConnection connection;
  connection.SetDatabase(folder / "db" / "qrn_data.db", kPassword);
  const Result<DbRows> rows =
      SelectRows(connection, "SELECT AreaID, CityID, CityName FROM T02_CITY ORDER BY rowid");
  EXPECT_TRUE(rows) << rows.Message();
  return rows ? rows.Value() : DbRows{};
}

// A refresh over the MOS Burger site with a city table that holds one old row.
void CityRefresh(Context& context) {
  // Replaces the Tokyo arguments the test set before setUp, so the run does only the city refresh.
  context.options.args = {"--refresh-cities"};
  // prepare gets the program folder before the run starts. The database holds one old row, so a
  // refresh that failed can be told apart from one that emptied or rewrote the table.
  context.options.prepare = [](const std::string& folder) {
    const std::string file = folder + "/db/qrn_data.db";
    ASSERT_TRUE(CreateCityDatabase(file, kPassword));
    TDbConnection connection;
    connection.SetDatabase(file, kPassword);
    ASSERT_TRUE(connection.Exec("INSERT INTO T02_CITY VALUES (5, 'old', '古い市')"));
  };
}

// The whole table must be unchanged: the one old row, no new rows and none removed.
void KeepsTheOldTable(const CliRun& run, Context& context) {
  EXPECT_EQ(CityTable(context.folder.Path()), kOldTable) << run.stdErr;
}

// The file holds the header alone: the store in progress at the signal has no row.
void OnlyTheHeader(const CliRun& run, Context&) {
  // Zero data rows: the file may hold the header, but no row of the store that was interrupted.
  EXPECT_EQ(DataRows(run.csv), 0u) << run.csv;
}

// Signals once the run is inside the first store: its page is read, its stations are on the way.
std::function<void(int)> SignalMidStore(FaultServer& site, int signal) {
  // site is captured by reference. It belongs to the case's Context, which stays alive in contexts
  // until all checks are done. pid is the process that the whileRunning hook is given.
  return [&site, signal](int pid) {
    // The loop polls every 10 ms until the first store's station request arrives. It gives up
    // after 20 s, so a run that never gets there still gets the signal instead of hanging the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (site.Requests("/api/stations/13001") == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The 300 ms lets the program get into the delayed station download. The cases that use this
    // break that path with Fault::Delay, so the download is still pending when the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, signal);
  };
}

// A MOS Burger data file whose first store starts the line: its pref_na is item 8.
std::string MosFirstRecordFile() {
  // Each record after the first is opened by "}, " which closes the one before it, and the final
  // "}]" closes the last. For i = 1 the text starts [{"id": 1, "shop_cd": "1001", so the first
  // record begins right after the bracket.
  std::string line = "[";
  for (int i = 1; i <= 2; ++i) {
    line += std::string(i > 1 ? "}, " : "") + "{\"id\": " + std::to_string(i) +
            ", \"shop_cd\": \"100" + std::to_string(i) + "\", \"name\": \"モス店" +
            std::to_string(i) +
            "\", \"zip1\": \"100\", \"zip2\": \"0005\", \"k1\": 0, \"k2\": 0, \"k3\": 0, "
            "\"pref_na\": \"東京都\", \"sort\": " +
            std::to_string(i);
  }
  return line + "}]\n";
}

// True when a line after a CR LF starts with the quoted code and a comma, meaning the code is that
// row's first field. The first line never matches, because no CR LF comes before it.
bool HasRowOf(const std::string& csv, const std::string& code) {
  return csv.find("\r\n\"" + code + "\",") != std::string::npos;
}

std::vector<OutcomeCase> Cases() {
  return {
      {"complete, McDonald's", scMcDonalds, {}, 0, {"完了: 2件中 2件を書き込み", "、出力 "}},
      {"complete, MOS Burger", scMosBurger, {}, 0, {"完了: "}},
      {"complete, KFC", scKfc, {}, 0, {"完了: 3件中 3件"}},
      {"unreachable: every store page on a closed port",
       scKfc,
       [](Context& c) { c.sites.kfcSearchBase = ClosedBaseUrl(); },
       4,
       {"取得できなかった店舗 3件", "サイトを読めず: "}},
      {"incomplete: a store page answers 404",
       scMcDonalds,
       [](Context& c) { c.sites.mcdonalds.Break("/map/13001", Fault::Status404); },
       6,
       {"2件中 2件を書き込みました。取得できなかった店舗: 1件、取得できなかったページ: 1件"}},
      {"incomplete: a store page answers 500",
       scKfc,
       [](Context& c) { c.sites.kfcSearch.Break("/map/1302", Fault::Status500); },
       6,
       {"3件中 3件を書き込みました。取得できなかった店舗: 1件、取得できなかったページ: 1件"}},
      {"incomplete: the heading announces more stores than the list links",
       scMcDonalds,
       [](Context& c) {
         // The heading claims 5 stores but links only two codes, so 2 of 5 are written; the run
         // counts as incomplete and ends with exit code 6.
         c.sites.mcdonalds.Serve("/list", McDonaldsList(5, {"13001", "27001"}));
       },
       6,
       {"5件中 2件を書き込みました。", "一部未取得: 5件中 2件"}},
      {"unreachable: refused",
       scMcDonalds,
       [](Context& c) { c.sites.mcdonaldsBase = ClosedBaseUrl(); },
       4,
       {"サイト: {site}", "原因: 接続が拒否されました"}},
      {"unreachable: time-out with a 2 s limit",
       scMosBurger,
       [](Context& c) { c.sites.mos.BreakAll(Fault::Silent); },
       4,
       {"サイト: {site}", "タイムアウト"}},
      {"unreachable: a certificate this program does not trust",
       scKfc,
       [](Context& c) {
         // static: the server is built the first time this case runs and then kept for the
         // process, so it is still serving when the program connects. It presents the self-signed
         // certificate from the fixtures.
         static TestServer tls(std::string(TOVANEL_FIXTURES) + "/tls/self-signed.crt",
                               std::string(TOVANEL_FIXTURES) + "/tls/self-signed.key");
         tls.Serve("/kfclist.txt", ReadFixture("kfc/kfclist.txt"));
         // Only the list site moves to TLS. For KFC the {site} address is kfcListBase, read after
         // setUp, so the failing download and the reported address are the same.
         c.sites.kfcListBase = tls.BaseUrl();
       },
       4,
       {"サイト: {site}", "証明書を確認できませんでした"}},
      {"missing KfcList",
       scKfc,
       [](Context& c) { c.sites.kfcListBase.clear(); },
       2,
       {"KfcList", "[Sites]", "db/qrn.ini"},
       [](const CliRun& run, Context& c) {
         // Without KfcList the run stops before any download: it leaves no output file and sends
         // no request to either KFC site.
         EXPECT_FALSE(run.outputExists);
         EXPECT_EQ(c.sites.kfcSearch.Requests() + c.sites.kfcList.Requests(), 0);
       }},
      {"the first record of the MOS Burger file is taken",
       scMosBurger,
       [](Context& c) { c.sites.mos.Serve("/data/shop/shop.json", MosFirstRecordFile()); },
       0,
       {"完了: 2件中 2件"},
       [](const CliRun& run, Context&) {
         // Both records must give a row, including the one right after the opening bracket.
         EXPECT_TRUE(HasRowOf(run.csv, "1001"));
         EXPECT_TRUE(HasRowOf(run.csv, "1002"));
       }},
      {"the first code of the KFC list is taken",
       scKfc,
       [](Context& c) {
         // Two groups in the list, the first right after "["; the checks below need a row for both
         // codes.
         c.sites.kfcList.Serve("/kfclist.txt",
                               "[" + KfcListGroup("1301", "東京都新宿区西新宿1-1-3") + ", " +
                                   KfcListGroup("1302", "東京都府中市宮町1-50") + "]");
       },
       0,
       {"完了: 2件中 2件"},
       [](const CliRun& run, Context&) {
         EXPECT_TRUE(HasRowOf(run.csv, "1301"));
         EXPECT_TRUE(HasRowOf(run.csv, "1302"));
       }},
      {"SIGINT in the middle of a store",
       scMcDonalds,
       [](Context& c) {
         // The expected 130 is 128 plus SIGINT's number 2, and the SIGTERM case's 143 is 128 plus
         // 15. The delay holds the first store's station answer, so the signal arrives while that
         // store is still being collected.
         c.sites.mcdonalds.Break("/api/stations/13001", Fault::Delay);
         c.options.whileRunning = SignalMidStore(c.sites.mcdonalds, SIGINT);
       },
       130,
       {"中断: "},
       OnlyTheHeader},
      {"SIGTERM in the middle of a store",
       scMcDonalds,
       [](Context& c) {
         c.sites.mcdonalds.Break("/api/stations/13001", Fault::Delay);
         c.options.whileRunning = SignalMidStore(c.sites.mcdonalds, SIGTERM);
       },
       143,
       {"終了要求で停止: "},
       OnlyTheHeader},
      {"refresh: every page answers 500",
       scMosBurger,
       [](Context& c) {
         // CityRefresh first replaces the arguments and seeds the one-row table; then every MOS
         // Burger page answers 500.
         CityRefresh(c);
         c.sites.mos.BreakAll(Fault::Status500);
       },
       4,
       {"元のまま"},
       KeepsTheOldTable},
      {"refresh: nothing listens",
       scMosBurger,
       [](Context& c) {
         CityRefresh(c);
         // The MOS Burger base moves to ClosedBaseUrl, so the refresh cannot connect; the old row
         // must still be there.
         c.sites.mosBase = ClosedBaseUrl();
       },
       4,
       {"元のまま"},
       KeepsTheOldTable},
  };
}

TEST(Outcomes, EachEndOfARunHasItsExitCodeSummaryAndFile) {
  const std::vector<OutcomeCase> cases = Cases();
  // Runs, addresses and contexts are sized before the workers start and indexed by case. Each
  // worker writes only its own slot, so the vectors need no lock.
  std::vector<CliRun> runs(cases.size());
  std::vector<std::string> sites(cases.size());  // the address of the chain's first download
  // Contexts live until the checks below, because check callbacks such as KeepsTheOldTable read
  // their folder and sites.
  std::vector<std::unique_ptr<Context>> contexts(cases.size());
  ForEachInParallel(cases.size(), [&](std::size_t index) {
    const OutcomeCase& c = cases[index];
    contexts[index] = std::make_unique<Context>();
    Context& context = *contexts[index];
    // The default run is set before setUp, so a case can replace the arguments, as CityRefresh
    // does.
    context.options.args = TokyoRun(c.chain);
    context.options.programFolder = context.folder.Path().string();
    if (c.setUp) c.setUp(context);
    // Read after setUp, so a case that moves its first site (a closed port or the TLS server) has
    // that new address put in place of {site}.
    sites[index] = c.chain == scMcDonalds   ? context.sites.mcdonaldsBase
                   : c.chain == scMosBurger ? context.sites.mosBase
                                            : context.sites.kfcListBase;
    // The case name picks the settings. The case whose name contains "2 s limit" gets a 2 second
    // timeout instead of the small limits, so its silent site times out quickly. Renaming that
    // case changes its settings.
    context.options.iniContent = context.sites.Ini(c.name.find("2 s limit") != std::string::npos
                                                       ? "[Download]\r\nTimeoutSeconds=2\r\n"
                                                       : FaultSites::kSmallLimits);
    runs[index] = RunCli(context.options);
  });
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const OutcomeCase& c = cases[index];
    const CliRun& run = runs[index];
    // The checks run on this thread after every run has ended; the trace labels each failure with
    // its case name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr;
    for (const std::string& part : c.says)
      EXPECT_NE(run.stdErr.find(Replaced(part, sites[index])), std::string::npos)
          << Replaced(part, sites[index]) << "\n"
          << run.stdErr;
    // Whenever a file is left, whatever the outcome, its rows must pass CsvFaults for the chain.
    if (run.outputExists) {
      EXPECT_EQ(CsvFaults(run.csv, c.chain), "");
    }
    // In every case LeftInDb must find nothing left behind.
    EXPECT_EQ(LeftInDb(run), std::vector<std::string>{});
    if (c.check) c.check(run, *contexts[index]);
  }
}

}  // namespace
}  // namespace tovanel::testing
