// Whole KFC fetches through the real worker against local servers: one for the store-code list,
// one for the store pages.
#include <gtest/gtest.h>

#include "common/download.h"
#include "common/text.h"
#include "fetch/fetch_worker.h"
#include "fetch/store_chain.h"
#include "tests/kfc/kfc_site.h"
#include "tests/kfc/kfc_test_data.h"
#include "tests/support/bad_input.h"
#include "tests/support/engine_harness.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

FetchRunOptions KfcOptions(const std::vector<std::string>& prefectures,
                           const SiteAddresses& sites) {
  FetchRunOptions options;
  options.chain = scKfc;
  options.prefectures = prefectures;
  options.sites = sites;
  return options;
}

FetchRunResult RunKfc(const std::vector<std::string>& prefectures, const SiteAddresses& sites) {
  return RunFetchForTest(KfcOptions(prefectures, sites));
}

std::vector<std::vector<std::string>> ParseCsvUtf8(const std::string& csv) {
  auto rows = ParseCsv(csv);
  for (auto& row : rows) {
    for (auto& value : row) value = ToUtf8(value);
  }
  return rows;
}

// A row that holds only the store code and its page address.
std::vector<std::string> BareRow(const std::string& code, const std::string& base) {
  std::vector<std::string> row(HeaderTitles(scKfc).size());
  row[ColumnOf(scKfc, ColumnRole::Code)] = code;
  row[ColumnOf(scKfc, ColumnRole::DetailUrl)] = base + "/map/" + code;
  return row;
}

TEST(KfcFetch, WritesTheRowsOfEachPrefectureInListOrder) {
  KfcSites sites;
  const FetchRunResult result = RunKfc({"東京都", "神奈川県", "京都府"}, sites.Sites());

  const std::string expected = ExpectedKfcCsv(sites.searchServer.BaseUrl());
  EXPECT_EQ(result.RowsUtf8(), ParseCsvUtf8(expected));  // readable when a value differs
  EXPECT_EQ(result.csv, expected);
  EXPECT_EQ(result.outcome, FetchOutcome::Incomplete);  // the bare rows of missing pages
  EXPECT_EQ(result.statusTexts, (std::vector<std::string>{
                                    "ケンタッキー店舗 - 東京都 : 1/3件 取得中",
                                    "ケンタッキー店舗 - 東京都 : 2/3件 取得中",
                                    "ケンタッキー店舗 - 東京都 : 3/3件 取得中",
                                    "ケンタッキー店舗 - 神奈川県 : 1/2件 取得中",
                                    "ケンタッキー店舗 - 神奈川県 : 2/2件 取得中",
                                    "ケンタッキー店舗 - 京都府 : 1/1件 取得中",
                                }));
  EXPECT_FALSE(result.tempFilesLeft);
}

TEST(KfcFetch, DownloadsTheListForEveryPrefectureAndPausesAfterEachRequest) {
  KfcSites sites;
  // At each pause: list requests and page requests made so far.
  std::vector<std::pair<int, int>> requestsAtPause;
  FetchRunOptions options = KfcOptions({"東京都", "京都府"}, sites.Sites());
  options.onPause = [&](TMyThread&, int) {
    requestsAtPause.emplace_back(sites.listServer.CountRequests("/kfclist.txt"),
                                 static_cast<int>(sites.searchServer.Requests().size()));
  };
  const FetchRunResult result = RunFetchForTest(options);

  EXPECT_EQ(result.pauses, (std::vector<int>{300, 800, 800, 800, 300, 800}));
  EXPECT_EQ(requestsAtPause,
            (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 4}}));
  EXPECT_EQ(sites.PagePaths(),
            (std::vector<std::string>{"/map/1301", "/map/1302", "/map/1303", "/map/2601"}));
  std::vector<RecordedRequest> all = sites.listServer.Requests();
  for (const RecordedRequest& page : sites.searchServer.Requests()) all.push_back(page);
  for (const RecordedRequest& request : all) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.Header("User-Agent"), kDesktopUserAgent) << request.path;
  }
}

TEST(KfcFetch, WithoutAListAddressTheSiteIsUnreachable) {
  KfcSites sites;
  SiteAddresses addresses = sites.Sites();
  addresses.kfcList.clear();
  const FetchRunResult result = RunKfc({"東京都", "京都府"}, addresses);

  EXPECT_EQ(result.outcome, FetchOutcome::SiteUnreachable);
  EXPECT_EQ(result.Rows().size(), 1u);  // the header only
  EXPECT_EQ(result.pauses, (std::vector<int>{300, 300}));
  EXPECT_EQ(result.statusTexts, (std::vector<std::string>{
                                    "ケンタッキー店舗 - 東京都 : 0/0件 取得中",
                                    "ケンタッキー店舗 - 京都府 : 0/0件 取得中",
                                }));
  EXPECT_TRUE(sites.PagePaths().empty());
}

TEST(KfcFetch, DuplicateCodesGiveTwoRows) {
  KfcSites sites;
  sites.listServer.Serve("/kfclist.txt",
                         KfcListLine({
                             KfcListGroup("2601", "京都府京都市下京区東塩小路町721-1"),
                             KfcListGroup("2601", "京都府京都市下京区東塩小路町721-1"),
                         }));
  const FetchRunResult result = RunKfc({"京都府"}, sites.Sites());

  const auto rows = result.RowsUtf8();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], rows[2]);
  EXPECT_EQ(rows[1][ColumnOf(scKfc, ColumnRole::Name)], "ケンタッキーフライドチキン 京都駅前店");
  EXPECT_EQ(sites.PagePaths(), (std::vector<std::string>{"/map/2601", "/map/2601"}));
}

// A code goes into the page address as one path segment; plain codes go out as they are.
TEST(KfcFetch, StoreCodesAreEncodedInPageAddresses) {
  KfcSites sites;
  sites.listServer.Serve("/kfclist.txt",
                         KfcListLine({
                             KfcListGroup("26/01?x", "京都府京都市下京区東塩小路町721-1"),
                             KfcListGroup("2601", "京都府京都市下京区東塩小路町721-1"),
                         }));
  const FetchRunResult result = RunKfc({"京都府"}, sites.Sites());
  std::vector<std::string> targets;
  for (const RecordedRequest& page : sites.searchServer.Requests()) targets.push_back(page.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/map/26%2F01%3Fx", "/map/2601"}));
  const auto rows = result.RowsUtf8();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][ColumnOf(scKfc, ColumnRole::Code)], "26/01?x");
  EXPECT_EQ(rows[1][ColumnOf(scKfc, ColumnRole::DetailUrl)],
            sites.searchServer.BaseUrl() + "/map/26%2F01%3Fx");
}

// A failed page download must not leave the list behind to be read as the store's page.
TEST(KfcFetch, UnreachableStorePagesStillGiveRowsWithCodeAndAddress) {
  KfcSites sites;
  SiteAddresses addresses = sites.Sites();
  addresses.kfcSearch = ClosedBaseUrl();
  const FetchRunResult result = RunKfc({"京都府"}, addresses);

  EXPECT_EQ(result.outcome, FetchOutcome::SiteUnreachable);  // no store read whole
  EXPECT_EQ(result.rowsWritten, 1);
  const auto rows = result.RowsUtf8();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], BareRow("2601", addresses.kfcSearch));
}

TEST(KfcFetch, CancelDuringAStorePageWritesNoPartOfItsRow) {
  KfcSites sites;
  FetchRunOptions options = KfcOptions({"東京都", "京都府"}, sites.Sites());
  options.onPause = [](TMyThread& thread, int index) {
    if (index == 1) thread.Terminate();  // right after the first store page came in
  };
  const FetchRunResult result = RunFetchForTest(options);

  // The store was cut short: its row is left out, so every row in the file is a whole store.
  EXPECT_EQ(result.RowsUtf8().size(), 1u);
  EXPECT_EQ(sites.PagePaths(), (std::vector<std::string>{"/map/1301"}));
  EXPECT_EQ(sites.listServer.CountRequests("/kfclist.txt"), 1);
  EXPECT_EQ(result.statusTexts,
            (std::vector<std::string>{"ケンタッキー店舗 - 東京都 : 1/3件 取得中"}));
}

TEST(KfcFetch, CancelDuringTheListPauseReadsNoStore) {
  KfcSites sites;
  FetchRunOptions options = KfcOptions({"東京都"}, sites.Sites());
  options.onPause = [](TMyThread& thread, int) { thread.Terminate(); };
  const FetchRunResult result = RunFetchForTest(options);

  EXPECT_EQ(result.Rows().size(), 1u);
  EXPECT_TRUE(sites.PagePaths().empty());
  EXPECT_EQ(result.statusTexts,
            (std::vector<std::string>{"ケンタッキー店舗 - 東京都 : 0/0件 取得中"}));
}

std::string Noise() {
  return RandomBytes(7);
}

// One 20 MB line of store groups, none of them in Tokyo.
std::string HugeList() {
  return RepeatedLine("[" + KfcListGroup("0000", "北海道札幌市中央区北1条西2丁目"),
                      ", " + KfcListGroup("2701", "大阪府大阪市北区梅田3-1-1"), "]");
}

// A data line of 20 MB whose many items match no key.
std::string HugePage() {
  return "<script>\n" +
         RepeatedLine(R"({const CURRENT_POINT = {"key": "1301")", R"(, "memo": "ケンタッキー")",
                      "}") +
         "\n</script>\n";
}

struct BadBody {
  std::string name;
  std::string body;
  int status = 200;
};

std::vector<BadBody> BadListBodies() {
  return {
      {"empty", ""},
      {"error page", "<html><body><h1>500 Internal Server Error</h1></body></html>\n", 500},
      {"noise", Noise()},
      {"20 MB line", HugeList()},
  };
}

// A stray byte before an address costs that store only: its address now begins with "?".
TEST(KfcFetch, InvalidUtf8InTheListCostsOnlyTheStoreItStandsIn) {
  std::string invalidUtf8 = ReadFixture("kfc/kfclist.txt");
  invalidUtf8.insert(invalidUtf8.find("東京都新宿区"), "\xff");
  KfcSites sites;
  sites.listServer.Serve("/kfclist.txt", invalidUtf8);
  const FetchRunResult result = RunKfc({"東京都"}, sites.Sites());
  EXPECT_EQ(sites.PagePaths(), (std::vector<std::string>{"/map/1302", "/map/1303"}));
  EXPECT_EQ(result.Rows().size(), 3u);
}

TEST(KfcFetch, BadListsGiveNoRows) {
  for (const BadBody& bad : BadListBodies()) {
    KfcSites sites;
    sites.listServer.Serve("/kfclist.txt", bad.body, bad.status);
    const FetchRunResult result = RunKfc({"東京都"}, sites.Sites());

    // An error status is a list that could not be read, not a list without stores.
    EXPECT_EQ(result.outcome,
              bad.status >= 400 ? FetchOutcome::SiteUnreachable : FetchOutcome::NoStores)
        << bad.name;
    EXPECT_EQ(result.Rows().size(), 1u) << bad.name;
    EXPECT_TRUE(sites.PagePaths().empty()) << bad.name;
    EXPECT_EQ(result.statusTexts,
              (std::vector<std::string>{"ケンタッキー店舗 - 東京都 : 0/0件 取得中"}))
        << bad.name;
  }
}

TEST(KfcFetch, BadOrMissingStorePagesGiveRowsWithCodeAndAddress) {
  std::vector<BadBody> pages = {
      {"empty", ""},
      {"error page", "<html><body><h1>500 Internal Server Error</h1></body></html>\n", 500},
      {"noise", Noise()},
      {"20 MB line", HugePage()},
      {"missing", "<html><body>404</body></html>", 404},
  };
  for (const BadBody& bad : pages) {
    KfcSites sites;
    sites.searchServer.Serve("/map/2601", bad.body, bad.status);
    const FetchRunResult result = RunKfc({"京都府"}, sites.Sites());

    EXPECT_EQ(result.outcome, FetchOutcome::SiteUnreachable) << bad.name;
    EXPECT_EQ(result.rowsWritten, 1) << bad.name;
    const auto rows = result.RowsUtf8();
    ASSERT_EQ(rows.size(), 2u) << bad.name;
    EXPECT_EQ(rows[1], BareRow("2601", sites.searchServer.BaseUrl())) << bad.name;
  }
}

// A stray byte in the data line is one "?" in its value; the rest of the page is read as ever.
TEST(KfcFetch, InvalidUtf8InAStorePageCostsOneCharacter) {
  std::string invalidUtf8 = ReadFixture("kfc/map_2601.html");
  invalidUtf8.insert(invalidUtf8.find("京都駅前店\", \"郵便番号"), "\xff");
  KfcSites sites;
  const std::vector<std::string> whole = RunKfc({"京都府"}, sites.Sites()).RowsUtf8().at(1);
  sites.searchServer.Serve("/map/2601", invalidUtf8);
  std::vector<std::string> expected = whole;
  expected[ColumnOf(scKfc, ColumnRole::Name)] = "ケンタッキーフライドチキン ?京都駅前店";
  EXPECT_EQ(RunKfc({"京都府"}, sites.Sites()).RowsUtf8().at(1), expected);
}

}  // namespace
}  // namespace tovanel::testing
