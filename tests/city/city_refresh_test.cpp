// The city table refresh against the local server and a real SQLCipher file.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "common/lines.h"
#include "common/text.h"
#include "data/city_refresh.h"
#include "data/database.h"
#include "data/single_instance.h"
#include "tests/support/cli_runner.h"
#include "tests/support/database_rows.h"
#include "tests/support/recording_pauser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::DbRows;
using testing::SelectRows;

using testing::TempDir;
using testing::TestServer;

// Turns the parsed options into UTF-8 (id, name) pairs, which gtest can compare and print.
std::vector<std::pair<std::string, std::string>> Options(const std::string& pageUtf8) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const CityOption& city : ReadCityOptions(SplitLines(pageUtf8))) {
    options.emplace_back(ToUtf8(city.cityId), ToUtf8(city.cityName));
  }
  return options;
}

// Reading starts at a select named "c", and the select named "p" is passed over. The option line
// right after the select is skipped. Tags inside an option's text are dropped, so "<b>中央</b>区"
// reads as "中央区". The list ends at a closing select or div line, or at the end of the page. Only
// the first list counts, and an option needs its value in two quotes.
TEST(ReadCityOptions, ReadsTheFirstCityListOfAPage) {
  struct Case {
    std::string name, page;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"plain list; the option right after the select line is skipped",
       "<div>\n  <select name=\"p\">\n<option value=\"x\">no</option>\n</select>\n"
       "  <select id=\"city\" name=\"c\">\n    <option value=\"\">市区町村を選択</option>\n"
       "    <option value=\"13101\">千代田区</option>\n    <option value=\"13102\" >"
       "<b>中央</b>区</option>\n  </select>\n<option value=\"99\">after</option>\n",
       {{"13101", "千代田区"}, {"13102", "中央区"}}},
      {"no end line: the scan stops at the last line",
       "<select name=\"c\">\n<option>skip</option>\n<option value=\"1\">A市</option>\n"
       "<option value=\"2\">B町</option>",
       {{"1", "A市"}, {"2", "B町"}}},
      {"a second list is ignored; a closing div ends the first",
       "<select name=\"c\">\n<option value=\"0\">-</option>\n<option value=\"3\">C村</option>\n"
       "</div>\n<select name=\"c\">\n<option value=\"0\">-</option>\n<option "
       "value=\"4\">D市</option>\n",
       {{"3", "C村"}}},
      {"an option without two quotes is skipped",
       "<select name=\"c\">\n<option>-</option>\n<option value=5>E市</option>\n"
       "<option value=\"6>F市</option>\n<option value=\"7\">G市</option>\n</select>",
       {{"7", "G市"}}},
      {"no city list", "<html><body>404</body></html>", {}},
  };
  // The case name is printed with any mismatch.
  for (const Case& c : cases) EXPECT_EQ(Options(c.page), c.expected) << c.name;
}

// Records the progress calls so tests can check the range, the number of steps and the final
// status text.
class RecordingRefreshHost final : public CityRefreshHost {
 public:
  void BeginProgress(int maximum) override { maximum_ = maximum; }
  void StepProgress(int position, const std::string& text) override {
    positions.push_back(position);
    lastText = text;
  }
  int maximum_ = 0;
  std::vector<int> positions;
  std::string lastText;
};

// Every page starts with a placeholder option, which ReadCityOptions skips because it comes right
// after the select line.
std::string CityPage(const std::vector<std::pair<std::string, std::string>>& cities) {
  std::string page =
      "<form>\n<select name=\"c\" class=\"city\">\n<option value=\"\">選択</option>\n";
  for (const auto& [id, name] : cities)
    page += "<option value=\"" + id + "\">" + name + "</option>\n";
  return page + "</select>\n</form>\n";
}

class CityRefreshTest : public ::testing::Test {
 protected:
  // The database starts with one old row, so tests can see whether the table was replaced. Only
  // prefectures 01, 13 and 47 have pages, and every other path answers 404. The names with a quote
  // and with SQL text must be stored exactly as given.
  void SetUp() override {
    ASSERT_TRUE(CreateCityDatabase(DatabaseFile(), "tv5820"));
    connection_.SetDatabase(DatabaseFile(), "tv5820");
    ASSERT_TRUE(connection_.Exec("INSERT INTO T02_CITY VALUES (5, 'old', '古い市')"));
    server_.Serve("/shop/01/", CityPage({{"01101", "札幌市中央区"}, {"01202", "函館市"}}));
    server_.Serve("/shop/13/", CityPage({{"13101", "千代田区"},
                                         {"13999", "O'Brien市"},
                                         {"13998", "x'); DROP TABLE T02_CITY; --"}}));
    server_.Serve("/shop/47/", CityPage({{"47201", "那覇市"}}));
  }
  std::filesystem::path DatabaseFile() const { return dir_.Db() / "qrn_data.db"; }
  std::filesystem::path TempFile() const { return dir_.Db() / "tmp.dat"; }
  // Ordered by rowid, so rows come back in insertion order.
  DbRows Rows() {
    const Result<DbRows> rows =
        SelectRows(connection_, "SELECT AreaID, CityID, CityName FROM T02_CITY ORDER BY rowid");
    EXPECT_TRUE(rows) << rows.Message();
    return rows ? rows.Value() : DbRows{};
  }
  // By default no stop is ever requested.
  Result<CityRefreshFigures> Refresh(
      const std::string& baseUrl, const StopRequested& stop = [] { return false; }) {
    return RefreshCityTable(connection_, baseUrl, TempFile(), pauser_, host_, stop);
  }

  TempDir dir_;
  TestServer server_;
  TDbConnection connection_;
  testing::RecordingPauser pauser_;
  RecordingRefreshHost host_;
};

const DbRows kOldTable = {{"5", "old", "古い市"}};

// Prefectures are fetched in order 1 to 47, one request each. A failed page does not carry over
// the cities of the page before it.
TEST_F(CityRefreshTest, RebuildsTheTableFromThe47PrefecturePages) {
  const Result<CityRefreshFigures> result = Refresh(server_.BaseUrl());
  ASSERT_TRUE(result) << result.Message();
  EXPECT_EQ(Rows(), (DbRows{{"1", "01101", "札幌市中央区"},
                            {"1", "01202", "函館市"},
                            {"13", "13101", "千代田区"},
                            {"13", "13999", "O'Brien市"},
                            {"13", "13998", "x'); DROP TABLE T02_CITY; --"},
                            {"47", "47201", "那覇市"}}));
  // Prefecture 2 follows a page with cities and got a 404: it must not reuse that page.
  EXPECT_EQ(server_.Requests().size(), 47u);
  // Index 12 is the 13th request, prefecture 13.
  EXPECT_EQ(server_.Requests()[12].target, "/shop/13/");
  // A 300 ms pause follows each of the 47 pages, including the failed ones.
  EXPECT_EQ(pauser_.Pauses(), std::vector<int>(47, 300));
  EXPECT_EQ(host_.maximum_, 47);
  EXPECT_EQ(host_.positions.size(), 47u);
  EXPECT_EQ(host_.lastText, "都道府県 47件/47件 取得中...");
  // Pages that answered 404 are failed prefectures; the ones read are committed.
  EXPECT_EQ(result->outcome, CityRefreshOutcome::Incomplete);
  EXPECT_EQ(result->prefecturesRead, 3);
  EXPECT_EQ(result->prefecturesFailed, 44);
  EXPECT_EQ(result->prefecturesUnanswered, 0);
  EXPECT_EQ(result->citiesInserted, 6);
  EXPECT_EQ(CityRefreshMessage(result.Value()).text,
            "市区町村を更新しましたが、44件の都道府県のページを読めませんでした（都道府県 3件、"
            "市区町村 6件）。");
  EXPECT_EQ(CityRefreshMessage(result.Value()).title, "Tovanel") << "the new table is kept";
  // The downloaded page file is removed at the end.
  EXPECT_FALSE(std::filesystem::exists(TempFile())) << "the page file is removed at the end";
}

// Prefectures 1, 13 and 47 keep their SetUp pages with 2, 3 and 1 cities. The other 44 get one
// city each, so the table ends with 2+3+1+44=50 rows.
TEST_F(CityRefreshTest, EveryPageReadIsComplete) {
  for (int index = 1; index <= 47; ++index) {
    char path[16];
    std::snprintf(path, sizeof path, "/shop/%02d/", index);
    if (index != 1 && index != 13 && index != 47) {
      server_.Serve(path, CityPage({{std::to_string(index), "市"}}));
    }
  }
  const Result<CityRefreshFigures> result = Refresh(server_.BaseUrl());
  ASSERT_TRUE(result) << result.Message();
  EXPECT_EQ(result->outcome, CityRefreshOutcome::Complete);
  EXPECT_EQ(result->prefecturesRead, 47);
  EXPECT_EQ(result->prefecturesFailed, 0);
  EXPECT_EQ(Rows().size(), 50u);
  EXPECT_EQ(CityRefreshMessage(result.Value()).text, "完了（都道府県 47件、市区町村 50件）");
  EXPECT_EQ(CityRefreshMessage(result.Value()).title, "Tovanel");
}

// No page gave a city: the old table stays, and the message names the site.
TEST_F(CityRefreshTest, NoPageReadKeepsTheOldTable) {
  struct Case {
    std::string name, baseUrl;
    int unanswered;
  };
  // Every path on this server answers 404.
  TestServer empty;  // answers 404 everywhere
  // A site that does not answer is given up after five pages in a row; the rest count as failed.
  for (const Case& c : {Case{"unreachable", testing::ClosedBaseUrl(), 5},
                        Case{"no city list anywhere", empty.BaseUrl(), 0}}) {
    SCOPED_TRACE(c.name);
    const Result<CityRefreshFigures> result = Refresh(c.baseUrl);
    ASSERT_TRUE(result) << result.Message();
    EXPECT_EQ(result->outcome, CityRefreshOutcome::NothingRead);
    EXPECT_EQ(result->prefecturesFailed, 47);
    EXPECT_EQ(result->prefecturesUnanswered, c.unanswered);
    EXPECT_EQ(Rows(), kOldTable);
    EXPECT_EQ(CityRefreshMessage(result.Value()).title, "Error");
    const std::string message = CityRefreshMessage(result.Value()).text;
    EXPECT_NE(message.find(c.baseUrl), std::string::npos) << message;
    EXPECT_NE(message.find("元のまま"), std::string::npos) << message;
    // The message speaks of the site ceasing to answer only when some page went unanswered.
    EXPECT_EQ(message.find("応答しなくなった") != std::string::npos, c.unanswered > 0) << message;
    EXPECT_FALSE(std::filesystem::exists(TempFile()));
  }
}

// A stop requested part-way through fetches no further page and keeps the old table.
TEST_F(CityRefreshTest, AStopRequestMidRefreshKeepsTheOldTable) {
  std::atomic<bool> stop{false};
  pauser_.onPause = [&stop](int index) {
    // Pause 12 follows the 13th request, so exactly 13 requests are made.
    if (index == 12) stop.store(true);  // right after the page of prefecture 13
  };
  const Result<CityRefreshFigures> result =
      Refresh(server_.BaseUrl(), [&stop] { return stop.load(); });
  ASSERT_TRUE(result) << result.Message();
  EXPECT_EQ(result->outcome, CityRefreshOutcome::Stopped);
  EXPECT_EQ(server_.Requests().size(), 13u) << "no page after the stop";
  EXPECT_EQ(Rows(), kOldTable);
  EXPECT_FALSE(std::filesystem::exists(TempFile()));
  EXPECT_EQ(CityRefreshMessage(result.Value()).text,
            "市区町村の更新を中断しました。市区町村テーブルは元のままです。");
  EXPECT_EQ(CityRefreshMessage(result.Value()).title, "Error");
}

// Another program reading the table holds it while the refresh commits: the commit fails, the
// refresh says so, and the table stays as it was.
TEST_F(CityRefreshTest, AFailedCommitIsAnErrorAndKeepsTheOldTable) {
  // A second connection holds a read transaction on T02_CITY. The refresh's commit then fails with
  // a lock error.
  TDbConnection reader;
  reader.SetDatabase(DatabaseFile(), "tv5820");
  ASSERT_TRUE(reader.Exec("BEGIN; SELECT count(*) FROM T02_CITY;"));
  const Result<CityRefreshFigures> result = Refresh(server_.BaseUrl());
  // The read transaction is released only after the refresh has returned.
  ASSERT_TRUE(reader.Exec("ROLLBACK"));
  ASSERT_FALSE(result) << "a refresh that could not commit was reported as done";
  EXPECT_NE(result.Message().find("lock"), std::string::npos) << result.Message();
  // All 47 pages are fetched before the commit is attempted.
  EXPECT_EQ(server_.Requests().size(), 47u);
  EXPECT_EQ(Rows(), kOldTable);
  EXPECT_FALSE(std::filesystem::exists(TempFile()));
}

// The database is opened before any download, so a wrong key fails with no request made and no
// pause taken.
TEST_F(CityRefreshTest, AWrongPasswordEndsBeforeAnyDownload) {
  TDbConnection wrong;
  wrong.SetDatabase(DatabaseFile(), "not-the-password");
  const Result<CityRefreshFigures> result =
      RefreshCityTable(wrong, server_.BaseUrl(), TempFile(), pauser_, host_, [] { return false; });
  ASSERT_FALSE(result);
  // The message names the database file.
  EXPECT_NE(result.Message().find(DatabaseFile().string()), std::string::npos) << result.Message();
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(pauser_.Pauses().empty());
  EXPECT_EQ(Rows(), kOldTable);
}

// Serves one city on every prefecture page and returns settings that point the MosBurger site at
// this server.
std::string AllPagesIni(TestServer& server) {
  for (int index = 1; index <= 47; ++index) {
    char path[16];
    std::snprintf(path, sizeof path, "/shop/%02d/", index);
    server.Serve(path, CityPage({{std::to_string(index), "市"}}));
  }
  return "[Sites]\nMosBurger=" + server.BaseUrl() + "\n";
}

// The batch command's exit code and message for each end of a refresh. (What stays in the table
// is checked on the refresh itself above.)
TEST(CityRefreshCli, ExitCodeAndMessageForEachEnd) {
  TestServer partial;
  partial.Serve("/shop/13/", CityPage({{"13101", "千代田区"}}));
  TestServer all;
  const std::string allIni = AllPagesIni(all);
  const std::string partialIni = "[Sites]\nMosBurger=" + partial.BaseUrl() + "\n";
  struct Case {
    std::string name, ini;
    int exitCode;
    std::string message;
    std::function<void(int pid)> whileRunning;
    bool settingsAreAFolder = false;
  };
  // Sends the signal 800 ms after the command starts, while it is still paging through the
  // prefectures.
  auto signalAfterStart = [](int signal) {
    return [signal](int pid) {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      ::kill(pid, signal);
    };
  };
  const Case cases[] = {
      {"complete", allIni, 0, "完了（都道府県 47件、市区町村 47件）", nullptr},
      {"some prefectures failed", partialIni, 6, "46件の都道府県のページを読めませんでした",
       nullptr},
      {"site unreachable", "[Sites]\nMosBurger=" + testing::ClosedBaseUrl() + "\n", 4, "元のまま",
       nullptr},
      {"wrong password", partialIni + "[Database]\nPassword=wrong\n", 5, "を開けませんでした",
       nullptr},
      {"empty password", partialIni + "[Database]\nPassword=\n", 5, "パスワードが空", nullptr},
      {"SIGINT", allIni, 130, "中断しました", signalAfterStart(SIGINT)},
      {"SIGTERM", allIni, 143, "中断しました", signalAfterStart(SIGTERM)},
      {"settings file is a folder", "", 2, "がフォルダのため読めません", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CliRunOptions options;
    options.iniContent = c.ini;
    options.args = {"--refresh-cities"};
    // Every case starts from a city table with one old row. The folder case also puts a directory
    // where qrn.ini would be.
    options.prepare = [&c](const std::string& programFolder) {
      if (c.settingsAreAFolder) std::filesystem::create_directory(programFolder + "/db/qrn.ini");
      ASSERT_TRUE(CreateCityDatabase(programFolder + "/db/qrn_data.db", "tv5820"));
      TDbConnection connection;
      connection.SetDatabase(programFolder + "/db/qrn_data.db", "tv5820");
      ASSERT_TRUE(connection.Exec("INSERT INTO T02_CITY VALUES (5, 'old', 'x')"));
    };
    options.whileRunning = c.whileRunning;
    const testing::CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr;
    EXPECT_NE(run.stdErr.find(c.message), std::string::npos) << run.stdErr;
    // No temporary file may be left after any kind of end, signals included.
    EXPECT_FALSE(run.tempFilesLeft);
  }
}

// A window (or another batch command, with another environment) holds the program folder.
TEST(CityRefreshCli, ADataFolderInUseEndsWithOneBeforeAnyDownload) {
  // The test process holds the data folder lock, so the command must end with 1 before it sends
  // any request.
  TestServer server;
  std::optional<FileLock> held;
  testing::CliRunOptions options;
  options.iniContent = "[Sites]\nMosBurger=" + server.BaseUrl() + "\n";
  options.args = {"--refresh-cities"};
  options.prepare = [&held](const std::string& programFolder) {
    ASSERT_TRUE(CreateCityDatabase(programFolder + "/db/qrn_data.db", "tv5820"));
    // The lock file used by SingleInstanceGuard for this db folder.
    held.emplace(SingleInstanceGuard::DataFolderLockFile(programFolder + "/db"),
                 LockOwner::UsOrFolderOwner);
    ASSERT_TRUE(held->TryAcquire());
  };
  const testing::CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 1) << run.stdErr;
  EXPECT_NE(run.stdErr.find(kAlreadyRunningMessage), std::string::npos) << run.stdErr;
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace tovanel
