// Whole McDonald's fetches through the real worker against the local site: rows, requests,
// pauses, cancelling and bad answers.
#include <gtest/gtest.h>

#include <functional>

#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "common/download.h"
#include "fetch/fetch_worker.h"
#include "fetch/store_chain.h"
#include "tests/mcdonalds/mcdonalds_site.h"
#include "tests/support/bad_input.h"
#include "tests/support/engine_harness.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

using Row = std::vector<std::string>;
namespace col = mcdonalds;

// Runs the real fetch worker for the McDonald's chain, using the local server's base address as
// the site. When onPause is given, it is called with the worker thread and the 0-based index of
// each pause, which lets a test terminate the run at a chosen point.
FetchRunResult RunMcDonalds(const TestServer& server, std::vector<std::string> prefectures,
                            std::function<void(TMyThread&, int)> onPause = {}) {
  FetchRunOptions options;
  options.chain = scMcDonalds;
  options.prefectures = std::move(prefectures);
  options.sites.mcdonalds = server.BaseUrl();
  options.onPause = std::move(onPause);
  return RunFetchForTest(options);
}

// The expected first row: the chain's column titles.
Row HeaderUtf8() {
  const auto& titles = HeaderTitles(scMcDonalds);
  return Row(titles.begin(), titles.end());
}

// A row with the code and the page address and whatever else is given.
Row StoreRowUtf8(const TestServer& server, const std::string& code,
                 std::vector<std::pair<col::Column, std::string>> values = {}) {
  // Every column starts empty. The code and page address columns are found by role, so these rows
  // follow the chain's column layout. The address is the plain code appended, which matches the
  // requested address only for codes that need no encoding.
  Row row(HeaderTitles(scMcDonalds).size());
  row[ColumnOf(scMcDonalds, ColumnRole::Code)] = code;
  row[ColumnOf(scMcDonalds, ColumnRole::DetailUrl)] = server.BaseUrl() + "/map/" + code;
  for (auto& [column, value] : values) row[column] = std::move(value);
  return row;
}

// The full row that the fixture page of 13001 yields. The stations value defaults to the names in
// the stations answer; tests whose answer is bad pass an empty text.
Row Shibuya(const TestServer& server, const std::string& stations = "渋谷、神泉、池尻大橋") {
  return StoreRowUtf8(
      server, "13001",
      {{col::kStoreName, "渋谷道玄坂店"},
       {col::kStoreReading, "シブヤドウゲンザカテン"},
       {col::kZipCode, "150-0043"},
       {col::kAddress, "東京都渋谷区道玄坂2-6-17 渋東シネタワー1Ｆ"},
       {col::kPhone, "03-3461-0000"},
       {col::kWeekdayHours, "店内:6:00～24:00、ドライブスルー:24時間営業、朝マック:6:00～10:30"},
       {col::kSaturdayHours, "店内:6:00～24:00、朝マック:6:00～10:30"},
       {col::kHolidayHours, "店内:7:00～23:00"},
       {col::kServices,
        "FREE WiFi、24時間営業、ドライブスルー、朝マック、モバイルオーダー、パーク&ゴー"},
       {col::kNearestStations, stations},
       {col::kSeats, "98席"},
       {col::kParking, "なし"},
       {col::kNotes,
        "※ 朝マックの販売時間は店舗により異なります。 ※ "
        "年末年始は営業時間が変更になる場合があります。"},
       {col::kLatitude, "35.658034"},
       {col::kLongitude, "139.698212"}});
}

// Paths only, without queries, in the order the server got them.
std::vector<std::string> RequestPaths(const TestServer& server) {
  std::vector<std::string> paths;
  for (const RecordedRequest& request : server.Requests()) paths.push_back(request.path);
  return paths;
}

// Expected status text; counts is stores reached over stores announced, e.g. "2/4".
std::string Status(const std::string& prefecture, const std::string& counts) {
  return "マクドナルド店舗 - " + prefecture + " : " + counts + "件 取得中";
}

// The rows follow the links in list order. 13002 has no page, so its row holds only the stations
// answer. 13003's page is too short and it has no stations answer, so its row holds just the code
// and address. 13001 comes twice. There is one status per store, counted against the announced
// four.
TEST(McDonaldsCollector, WritesARowForEveryFollowedStoreLink) {
  TestServer server;
  ServeSite(server);
  const FetchRunResult result = RunMcDonalds(server, {"東京都"});

  // 13098 has no closing quote; 13001 is linked twice, so 13004 lies past the announced four.
  EXPECT_EQ(result.RowsUtf8(),
            (std::vector<Row>{HeaderUtf8(), Shibuya(server),
                              StoreRowUtf8(server, "13002", {{col::kNearestStations, "渋谷"}}),
                              Shibuya(server), StoreRowUtf8(server, "13003")}));
  EXPECT_EQ(result.statusTexts,
            (std::vector<std::string>{Status("東京都", "1/4"), Status("東京都", "2/4"),
                                      Status("東京都", "3/4"), Status("東京都", "4/4")}));
  EXPECT_EQ(result.outcome, FetchOutcome::Incomplete);  // the fixture's broken store links
  EXPECT_FALSE(result.tempFilesLeft);
}

// Each store costs a page request and then a stations request, in list order, and the twice-linked
// 13001 is fetched twice. Only the list request carries the prefecture query and a phone user
// agent; every later one uses the desktop agent. One pause follows each of the nine requests: 300
// after the list and 500 after each of the others.
TEST(McDonaldsCollector, AsksForTheListAsAPhoneAndPausesAfterEveryRequest) {
  TestServer server;
  ServeSite(server);
  const FetchRunResult result = RunMcDonalds(server, {"東京都"});

  EXPECT_EQ(RequestPaths(server),
            (std::vector<std::string>{"/list", "/map/13001", "/api/stations/13001", "/map/13002",
                                      "/api/stations/13002", "/map/13001", "/api/stations/13001",
                                      "/map/13003", "/api/stations/13003"}));
  const std::vector<RecordedRequest> requests = server.Requests();
  EXPECT_EQ(requests.front().target, "/list?q=" + kTokyoQuery);
  EXPECT_NE(requests.front().Header("User-Agent").find("iPhone"), std::string::npos);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Header("User-Agent"), kDesktopUserAgent) << requests[i].target;
  }
  EXPECT_EQ(result.pauses, (std::vector<int>{300, 500, 500, 500, 500, 500, 500, 500, 500}));
}

// 北海道's count reads as zero, so it gets the status 0/0 and no store page is requested. 大阪府 gets
// two rows counted against 1,234. The list is asked for once per prefecture. 27002's page holds
// only its name and it has no stations answer.
TEST(McDonaldsCollector, CountFromTheHeadingBoundsTheWalk) {
  TestServer server;
  ServeSite(server);
  // 北海道 has text before its number: nothing is fetched past its list. 大阪府 announces 1,234
  // stores but links two; the store data of 27001 starts at line 900, after the head's decoys.
  const FetchRunResult result = RunMcDonalds(server, {"北海道", "大阪府"});

  EXPECT_EQ(result.RowsUtf8(),
            (std::vector<Row>{HeaderUtf8(),
                              StoreRowUtf8(server, "27001",
                                           {{col::kStoreName, "なんば戎橋店"},
                                            {col::kStoreReading, "ナンバエビスバシテン"},
                                            {col::kZipCode, "542-0076"},
                                            {col::kAddress, "大阪府大阪市中央区難波1-1-18"},
                                            {col::kNearestStations, "なんば、大阪難波"}}),
                              StoreRowUtf8(server, "27002",
                                           {{col::kStoreName, "梅田茶屋町店"},
                                            {col::kStoreReading, "ウメダチャヤマチテン"}})}));
  EXPECT_EQ(result.statusTexts,
            (std::vector<std::string>{Status("北海道", "0/0"), Status("大阪府", "1/1234"),
                                      Status("大阪府", "2/1234")}));
  EXPECT_EQ(server.CountRequests("/list"), 2);
  EXPECT_EQ(server.CountRequests("/map/1001"), 0);
}

TEST(McDonaldsCollector, ListWalkFollowsLinksUpToTheAnnouncedNumber) {
  struct Case {
    const char* name;
    std::string listPage;
    std::vector<std::string> codes;
    std::string lastStatus;
  };
  // Each case serves only the list page, so every row holds just the code and the page address,
  // and the last status is always links reached over the announced count.
  const std::vector<Case> cases = {
      {"stops at the announced number",
       "<h4>2件</h4>\n<a href=\"/map/1\">\n<a href=\"/map/2\">\n<a href=\"/map/3\">",
       {"1", "2"},
       "2/2"},
      {"a store linked twice counts twice",
       "<h4>2件</h4>\n<a href=\"/map/1\">\n<a href=\"/map/1\">\n<a href=\"/map/2\">",
       {"1", "1"},
       "2/2"},
      {"fewer links than announced",
       "<h4>5件</h4>\n<a href=\"/map/1\">\n<a href=\"/map/2\">",
       {"1", "2"},
       "2/5"},
      {"a link without a closing quote is not counted",
       "<h4>2件</h4>\n<a href=\"/map/9>\n<a href=\"/map/1\">\n<a href=\"/map/2\">",
       {"1", "2"},
       "2/2"},
      {"links above the heading are walked too",
       "<a href=\"/map/1\">\n<h4>2件</h4>\n<a href=\"/map/2\">",
       {"1", "2"},
       "2/2"},
      {"no heading", "<a href=\"/map/1\">\n<a href=\"/map/2\">", {}, "0/0"},
      {"zero announced", "<h4>0件</h4>\n<a href=\"/map/1\">", {}, "0/0"},
  };
  for (const Case& c : cases) {
    // A fresh server per case keeps one case's request records and served pages out of the next.
    TestServer server;
    server.Serve("/list", c.listPage);
    const FetchRunResult result = RunMcDonalds(server, {"東京都"});

    std::vector<Row> expected = {HeaderUtf8()};
    for (const std::string& code : c.codes) expected.push_back(StoreRowUtf8(server, code));
    EXPECT_EQ(result.RowsUtf8(), expected) << c.name;
    ASSERT_FALSE(result.statusTexts.empty()) << c.name;
    EXPECT_EQ(result.statusTexts.back(), Status("東京都", c.lastStatus)) << c.name;
  }
}

// Pause 0 follows the list request, pause 1 the first store page and pause 2 its stations request.
// Terminating inside the callback stops the worker before its next request, so 大阪府's list is never
// asked for, and a store whose requests were cut short writes no row.
TEST(McDonaldsCollector, TerminationStopsBeforeTheNextRequest) {
  struct Case {
    int terminateAfterPause;
    std::vector<std::string> paths;
    std::vector<Row> rows;
    std::vector<std::string> statusTexts;
  };
  TestServer server;
  ServeSite(server);
  const std::vector<Case> cases = {
      // During the count walk: no count, no store.
      {0, {"/list"}, {HeaderUtf8()}, {Status("東京都", "0/0")}},
      // After the first store page: no stations request follows, and the store cut short is
      // not written.
      {1, {"/list", "/map/13001"}, {HeaderUtf8()}, {Status("東京都", "1/4")}},
      // After its stations request: the store is still cut short, so no row either.
      {2,
       {"/list", "/map/13001", "/api/stations/13001"},
       {HeaderUtf8()},
       {Status("東京都", "1/4")}},
  };
  for (const Case& c : cases) {
    // One server serves all cases; clearing its records makes the paths count only this run.
    server.ClearRequests();
    const FetchRunResult result =
        RunMcDonalds(server, {"東京都", "大阪府"}, [&c](TMyThread& thread, int index) {
          // Terminate is called inside the pause callback, so the worker sees it before it makes
          // its next request.
          if (index == c.terminateAfterPause) thread.Terminate();
        });
    EXPECT_EQ(RequestPaths(server), c.paths) << c.terminateAfterPause;
    EXPECT_EQ(result.RowsUtf8(), c.rows) << c.terminateAfterPause;
    EXPECT_EQ(result.statusTexts, c.statusTexts) << c.terminateAfterPause;
    EXPECT_FALSE(result.tempFilesLeft);
  }
}

// Bad answers, each served in turn as the list page, the store page and the stations answer.
struct BadBody {
  const char* name;
  // Gets the body the site would serve and returns the bad one; some makers ignore it.
  std::function<std::string(const std::string& goodBody)> make;
  // Sent together with the body, so the error page also arrives with a failing status.
  int status = 200;
};

// A fixed seed makes the noise the same on every run.
std::string BinaryNoise(const std::string&) {
  return RandomBytes(20240601);
}

// Every line ends in a byte that cannot stand in UTF-8: each converted line ends in one "?".
std::string BrokenUtf8(const std::string& goodBody) {
  std::string broken;
  for (const std::string& line : SplitLines(goodBody)) broken += line + "\xff\n";
  return broken;
}

std::string OneHugeLine(const std::string&) {
  return RepeatedLine("<h4>", "1,234", "件</h4>");
}

// Four bad answers: an empty body, a 500 error page, random bytes and a single huge line. Each
// test serves all of them in turn.
std::vector<BadBody> BadBodies() {
  return {
      {"empty", [](const std::string&) { return std::string(); }},
      {"error page",
       [](const std::string&) {
         return std::string(
             "<html><head><title>500 Internal Server Error</title></head>\n"
             "<body><h1>Internal Server Error</h1></body></html>\n");
       },
       500},
      {"binary noise", BinaryNoise},
      {"one 20 MB line", OneHugeLine},
  };
}

// Whatever the list page holds, the run stops after it: status 0/0, no row and no store page asked
// for.
TEST(McDonaldsCollector, BadListPageYieldsNoRows) {
  for (const BadBody& bad : BadBodies()) {
    TestServer server;
    ServeSite(server);
    server.Serve("/list", bad.make(ReadFixture("mcdonalds/list_tokyo.html")), bad.status);
    const FetchRunResult result = RunMcDonalds(server, {"東京都"});
    EXPECT_EQ(result.RowsUtf8(), std::vector<Row>{HeaderUtf8()}) << bad.name;
    EXPECT_EQ(result.statusTexts, std::vector<std::string>{Status("東京都", "0/0")}) << bad.name;
    EXPECT_EQ(RequestPaths(server), std::vector<std::string>{"/list"}) << bad.name;
  }
}

// The store page fails but the stations answer still comes in, so the row holds the code, the
// address and the stations. The three pauses show that both store requests were made. The outcome
// is SiteUnreachable because no store was read whole, though one row was written.
TEST(McDonaldsCollector, BadStorePageStillGetsItsRow) {
  for (const BadBody& bad : BadBodies()) {
    TestServer server;
    ServeSite(server);
    server.Serve("/list", "<h4>1件</h4>\n<a href=\"/map/13001\">\n");
    server.Serve("/map/13001", bad.make(StorePageFixture("store_13001.html")), bad.status);
    const FetchRunResult result = RunMcDonalds(server, {"東京都"});
    EXPECT_EQ(result.RowsUtf8(),
              (std::vector<Row>{HeaderUtf8(),
                                StoreRowUtf8(server, "13001",
                                             {{col::kNearestStations, "渋谷、神泉、池尻大橋"}})}))
        << bad.name;
    EXPECT_EQ(result.pauses, (std::vector<int>{300, 500, 500})) << bad.name;
    // The only store failed: its row is written, yet no store was read whole.
    EXPECT_EQ(result.outcome, FetchOutcome::SiteUnreachable) << bad.name;
    EXPECT_EQ(result.rowsWritten, 1) << bad.name;
  }
}

// Only the stations column is lost; every field from the store page is kept.
TEST(McDonaldsCollector, BadStationsAnswerLeavesTheColumnEmpty) {
  for (const BadBody& bad : BadBodies()) {
    TestServer server;
    ServeSite(server);
    server.Serve("/list", "<h4>1件</h4>\n<a href=\"/map/13001\">\n");
    server.Serve("/api/stations/13001", bad.make(ReadFixture("mcdonalds/stations_13001.json")),
                 bad.status);
    const FetchRunResult result = RunMcDonalds(server, {"東京都"});
    EXPECT_EQ(result.RowsUtf8(), (std::vector<Row>{HeaderUtf8(), Shibuya(server, "")})) << bad.name;
  }
}

// A stray byte costs one character (it used to empty the whole line): a list page whose every
// line ends in one still leads to the same store pages.
TEST(McDonaldsCollector, StrayBytesInTheListPageCostOneCharacterEach) {
  // The clean run's requests are the baseline. The EXPECT_GT check makes sure the clean run went
  // past the list, so equal paths really show that the broken list led to the same store pages.
  TestServer clean;
  ServeSite(clean);
  RunMcDonalds(clean, {"東京都"});
  TestServer broken;
  ServeSite(broken);
  broken.Serve("/list", BrokenUtf8(ReadFixture("mcdonalds/list_tokyo.html")));
  const FetchRunResult result = RunMcDonalds(broken, {"東京都"});
  EXPECT_GT(RequestPaths(clean).size(), 1u);
  EXPECT_EQ(RequestPaths(broken), RequestPaths(clean));
  EXPECT_EQ(result.outcome, FetchOutcome::Incomplete);  // as the clean list: its broken links
}

// A code from the list goes into the store page and stations addresses as one path segment: a
// "?" or "/" in it cannot ask for another resource. Plain codes go out as they are.
TEST(McDonaldsCollector, StoreCodesAreEncodedInRequestAddresses) {
  TestServer server;
  ServeSite(server);
  // One link's code holds ?, =, / and .., while the other is plain.
  server.Serve("/list", "<h4>2件</h4>\n<a href=\"/map/1?q=x/../2\">\n<a href=\"/map/13001\">\n");
  const FetchRunResult result = RunMcDonalds(server, {"東京都"});
  std::vector<std::string> targets;
  for (const RecordedRequest& request : server.Requests()) targets.push_back(request.target);
  // The query is encoded with lower-case hex, and the code is encoded as a path segment with
  // upper-case hex, with / going out as %2F.
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/list?q=%e6%9d%b1%e4%ba%ac%e9%83%bd", "/map/1%3Fq%3Dx%2F..%2F2",
                         "/api/stations/1%3Fq%3Dx%2F..%2F2", "/map/13001", "/api/stations/13001"}));
  const auto rows = result.RowsUtf8();
  ASSERT_EQ(rows.size(), 3u);
  // The code column keeps the code as read from the list, while the address column holds the
  // encoded address that was requested.
  EXPECT_EQ(rows[1][ColumnOf(scMcDonalds, ColumnRole::Code)], "1?q=x/../2");
  EXPECT_EQ(rows[1][ColumnOf(scMcDonalds, ColumnRole::DetailUrl)],
            server.BaseUrl() + "/map/1%3Fq%3Dx%2F..%2F2");
}

}  // namespace
}  // namespace tovanel::testing
