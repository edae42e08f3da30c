// The city table refresh against the local server and a real SQLCipher file.
#include <gtest/gtest.h>

#include "app/city_refresh.h"
#include "app/database.h"
#include "common/lines.h"
#include "common/text.h"
#include "tests/support/cli_runner.h"
#include "tests/support/recording_pauser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::TempDir;
using testing::TestServer;

std::vector<std::pair<std::string, std::string>> Options(const std::string& pageUtf8) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const CityOption& city : ReadCityOptions(SplitLines(pageUtf8))) {
    options.emplace_back(ToUtf8(city.cityId), ToUtf8(city.cityName));
  }
  return options;
}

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
  for (const Case& c : cases) EXPECT_EQ(Options(c.page), c.expected) << c.name;
}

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

std::string CityPage(const std::vector<std::pair<std::string, std::string>>& cities) {
  std::string page =
      "<form>\n<select name=\"c\" class=\"city\">\n<option value=\"\">選択</option>\n";
  for (const auto& [id, name] : cities)
    page += "<option value=\"" + id + "\">" + name + "</option>\n";
  return page + "</select>\n</form>\n";
}

class CityRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateCityDatabase(DatabaseFile(), "tv5820"), "");
    connection_.SetDatabase(DatabaseFile(), "tv5820");
    ASSERT_EQ(connection_.Exec("INSERT INTO T02_CITY VALUES (5, 'old', '古い市')"), "");
    server_.Serve("/shop/01/", CityPage({{"01101", "札幌市中央区"}, {"01202", "函館市"}}));
    server_.Serve("/shop/13/", CityPage({{"13101", "千代田区"},
                                         {"13999", "O'Brien市"},
                                         {"13998", "x'); DROP TABLE T02_CITY; --"}}));
    server_.Serve("/shop/47/", CityPage({{"47201", "那覇市"}}));
  }
  std::filesystem::path DatabaseFile() const { return dir_.Db() / "qrn_data.db"; }
  std::vector<std::vector<std::string>> Rows() {
    TDbQuery query(connection_);
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(query.Select("SELECT AreaID, CityID, CityName FROM T02_CITY ORDER BY rowid", rows),
              "");
    return rows;
  }

  TempDir dir_;
  TestServer server_;
  TDbConnection connection_;
  testing::RecordingPauser pauser_;
  RecordingRefreshHost host_;
};

TEST_F(CityRefreshTest, RebuildsTheTableFromThe47PrefecturePages) {
  const CityRefreshResult result =
      RefreshCityTable(connection_, server_.BaseUrl(), dir_.Db() / "tmp.dat", pauser_, host_);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(Rows(),
            (std::vector<std::vector<std::string>>{{"1", "01101", "札幌市中央区"},
                                                   {"1", "01202", "函館市"},
                                                   {"13", "13101", "千代田区"},
                                                   {"13", "13999", "O'Brien市"},
                                                   {"13", "13998", "x'); DROP TABLE T02_CITY; --"},
                                                   {"47", "47201", "那覇市"}}));
  // Prefecture 2 follows a page with cities and got a 404: it must not reuse that page.
  EXPECT_EQ(server_.Requests().size(), 47u);
  EXPECT_EQ(server_.Requests()[12].target, "/shop/13/");
  EXPECT_EQ(pauser_.Pauses(), std::vector<int>(47, 300));
  EXPECT_EQ(host_.maximum_, 47);
  EXPECT_EQ(host_.positions.size(), 47u);
  EXPECT_EQ(host_.lastText, "都道府県 47件/47件 取得中...");
}

TEST_F(CityRefreshTest, AWrongPasswordEndsBeforeAnyDownload) {
  TDbConnection wrong;
  wrong.SetDatabase(DatabaseFile(), "not-the-password");
  const CityRefreshResult result =
      RefreshCityTable(wrong, server_.BaseUrl(), dir_.Db() / "tmp.dat", pauser_, host_);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(pauser_.Pauses().empty());
  EXPECT_EQ(Rows().size(), 1u);  // the old row is still there
}

TEST(CityRefreshCli, RebuildsOrExitsWithFiveWhenTheDatabaseCannotBeOpened) {
  TestServer server;
  server.Serve("/shop/13/", CityPage({{"13101", "千代田区"}}));
  const std::string ini = "[Sites]\nMosBurger=" + server.BaseUrl() + "\n";
  struct Case {
    std::string password;
    int exitCode;
  };
  for (const Case& c : {Case{"tv5820", 0}, Case{"wrong", 5}}) {
    testing::CliRunOptions options;
    options.iniContent = ini + "[Database]\nPassword=" + c.password + "\n";
    options.args = {"--refresh-cities"};
    options.prepare = [](const std::string& folder) {
      ASSERT_EQ(CreateCityDatabase(folder + "/db/qrn_data.db", "tv5820"), "");
    };
    const testing::CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr;
    EXPECT_NE(run.stdErr.find(c.exitCode == 0 ? "完了" : "データベースを開けませんでした"),
              std::string::npos)
        << run.stdErr;
  }
}

}  // namespace
}  // namespace tovanel
