// Whole MOS Burger fetches through the real worker against the local server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/download.h"
#include "common/text.h"
#include "fetch/fetch_worker.h"
#include "fetch/store_chain.h"
#include "tests/mos/mos_expected.h"
#include "tests/mos/shop_data_generator.h"
#include "tests/support/engine_harness.h"
#include "tests/support/recording_pauser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

// Runs the MOS chain for the given prefectures through RunFetchForTest against server. When
// onPause is set, it gets the worker thread and the index of each pause, counted from 0; the
// cancel tests call Terminate from it.
FetchRunResult RunMos(const TestServer& server, std::vector<std::string> prefectures,
                      std::function<void(TMyThread&, int)> onPause = {}) {
  FetchRunOptions options;
  options.chain = scMosBurger;
  options.prefectures = std::move(prefectures);
  options.sites.mosBurger = server.BaseUrl();
  options.onPause = std::move(onPause);
  return RunFetchForTest(options);
}

// Store codes of the rows, header left out.
std::vector<std::string> CodesOf(const FetchRunResult& result) {
  std::vector<std::string> codes;
  const auto rows = result.Rows();
  const std::size_t code = ColumnOf(scMosBurger, ColumnRole::Code);
  // Row 0 is the header, so the loop starts at 1; at() throws if a row has no code column.
  for (std::size_t i = 1; i < rows.size(); ++i) codes.push_back(rows[i].at(code));
  return codes;
}

TEST(MosRun, TwoPrefecturesShareOneDownload) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  const FetchRunResult result = RunMos(server, {"東京都", "京都府"});

  EXPECT_EQ(result.csv, ExpectedTokyoKyotoCsv(server.BaseUrl()));
  // One request serves both prefectures. This is asserted because the next line reads the first
  // request.
  ASSERT_EQ(server.CountRequests(kMosDataPath), 1);
  EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), kDesktopUserAgent);
  // Tokyo gives four stores and Kyoto two, so there is one pause of 500 and then one pause of 300
  // for each of the six stores: seven pauses, with one status text per store.
  EXPECT_EQ(result.pauses, (std::vector<int>{500, 300, 300, 300, 300, 300, 300}));
  EXPECT_EQ(result.statusTexts, (std::vector<std::string>{
                                    "モスバーガー店舗 - 東京都 : 1/4件 取得中",
                                    "モスバーガー店舗 - 東京都 : 2/4件 取得中",
                                    "モスバーガー店舗 - 東京都 : 3/4件 取得中",
                                    "モスバーガー店舗 - 東京都 : 4/4件 取得中",
                                    "モスバーガー店舗 - 京都府 : 1/2件 取得中",
                                    "モスバーガー店舗 - 京都府 : 2/2件 取得中",
                                }));
  EXPECT_EQ(result.outcome, FetchOutcome::Complete);
  EXPECT_FALSE(result.tempFilesLeft);
}

TEST(MosRun, PrefectureWithoutStoresReportsOnce) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  // A prefecture expected to give no store leaves the header alone, a single pause of 500 and a
  // status of 0/0.
  const FetchRunResult result = RunMos(server, {"青森県"});
  EXPECT_EQ(result.Rows().size(), 1u);
  EXPECT_EQ(result.pauses, std::vector<int>{500});
  EXPECT_EQ(result.statusTexts,
            std::vector<std::string>{"モスバーガー店舗 - 青森県 : 0/0件 取得中"});
  EXPECT_EQ(result.outcome, FetchOutcome::NoStores);
}

TEST(MosRun, FailedDownloadIsTriedAgainForTheNextPrefecture) {
  FetchRunOptions options;
  options.chain = scMosBurger;
  options.prefectures = {"東京都", "京都府"};
  options.sites.mosBurger = ClosedBaseUrl();
  const FetchRunResult result = RunFetchForTest(options);
  EXPECT_EQ(result.Rows().size(), 1u);
  // The closed site fails for Tokyo and is tried again for Kyoto, so the pause of 500 comes once
  // for each prefecture.
  EXPECT_EQ(result.pauses, (std::vector<int>{500, 500}));
  EXPECT_EQ(result.statusTexts, (std::vector<std::string>{
                                    "モスバーガー店舗 - 東京都 : 0/0件 取得中",
                                    "モスバーガー店舗 - 京都府 : 0/0件 取得中",
                                }));
  EXPECT_EQ(result.outcome, FetchOutcome::SiteUnreachable);
}

TEST(MosRun, BadDataFiles) {
  const std::string fixture = ReadFixture("mos/shop.json");
  const std::string cutAfter = R"("tel3": "1184", "wday_open": "06:)";
  // The cut falls just after "06:", in the middle of a wday_open value inside store 02231's
  // record.
  const std::size_t midRecord = fixture.find(cutAfter) + cutAfter.size();
  // The cut falls one byte into 京, which takes three bytes in UTF-8, so the file ends on a partial
  // character.
  const std::size_t midCharacter = fixture.find("京都府京都市") + 1;
  struct Case {
    const char* name;
    std::function<void(TestServer&)> serve;
    std::vector<std::string> codes;
    // An error status, or a file that is not whole, is a download that failed, not a list
    // without stores, nor a complete list.
    FetchOutcome outcome = FetchOutcome::Complete;
    // A file that is not whole is asked for again by the next prefecture.
    int requests = 1;
  };
  // Unlike the cut files and the one short of its count, the error page is asked for only once.
  // The stray byte still gives all six stores of both prefectures and a complete run.
  const Case cases[] = {
      {"error page",
       [](TestServer& server) {
         server.Serve(kMosDataPath,
                      "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                      "<body><h1>お探しのページは見つかりませんでした</h1></body></html>\n",
                      404);
       },
       {},
       FetchOutcome::SiteUnreachable},
      {"empty",
       [](TestServer& server) { server.Serve(kMosDataPath, ""); },
       {},
       FetchOutcome::SiteUnreachable,
       2},
      {"cut in the middle of a record",
       [&](TestServer& server) { server.Serve(kMosDataPath, fixture.substr(0, midRecord)); },
       {"02110", "02231"},
       FetchOutcome::Incomplete,
       2},
      // The half character is one "?": the stores before it still count.
      {"cut in the middle of a character",
       [&](TestServer& server) { server.Serve(kMosDataPath, fixture.substr(0, midCharacter)); },
       {"02110", "02231", "02347", "05520"},
       FetchOutcome::Incomplete,
       2},
      // Whole to its closing bracket, but holding other stores than its own count says.
      {"fewer stores than its count",
       [&](TestServer& server) {
         std::string counted = fixture;
         // The fixture states a count of 12 and this copy states 13, so the list no longer agrees
         // with its own count.
         counted.replace(counted.find("\"count\": 12"), 12, "\"count\": 13");
         server.Serve(kMosDataPath, counted);
       },
       {"02110", "02231", "02347", "02418", "05520", "05538"},
       FetchOutcome::Incomplete,
       2},
      // One stray byte costs one "?", not every store of the file.
      {"invalid UTF-8",
       [&](TestServer& server) {
         // Puts one 0xFF byte, which is never valid in UTF-8, 200 bytes into the file.
         server.Serve(kMosDataPath, fixture.substr(0, 200) + "\xff" + fixture.substr(200));
       },
       {"02110", "02231", "02347", "02418", "05520", "05538"}},
  };
  for (const Case& c : cases) {
    // A fresh server for each case, so CountRequests sees only that case's requests.
    TestServer server;
    c.serve(server);
    const FetchRunResult result = RunMos(server, {"東京都", "京都府"});
    EXPECT_EQ(CodesOf(result), c.codes) << c.name;
    EXPECT_EQ(server.CountRequests(kMosDataPath), c.requests) << c.name;
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_FALSE(result.tempFilesLeft) << c.name;
  }
}

// A transfer that breaks off is no data file: nothing of it is written, and the next prefecture
// asks again.
TEST(MosRun, ATransferBrokenOffGivesNoRows) {
  const std::string fixture = ReadFixture("mos/shop.json");
  TestServer server;
  // The server announces the fixture's whole size but sends three quarters of it. In BadDataFiles,
  // by contrast, a short file is sent whole and still gives rows.
  server.ServeTruncated(kMosDataPath, fixture.substr(0, fixture.size() * 3 / 4), fixture.size());
  const FetchRunResult result = RunMos(server, {"東京都", "京都府"});
  EXPECT_EQ(result.Rows().size(), 1u);  // the header alone
  EXPECT_EQ(server.CountRequests(kMosDataPath), 2);
  EXPECT_EQ(result.outcome, FetchOutcome::SiteUnreachable);
  EXPECT_FALSE(result.tempFilesLeft);
}

TEST(MosRun, RecordCutOffByTheEndOfTheFileKeepsWhatItHas) {
  const std::string fixture = ReadFixture("mos/shop.json");
  const std::string cutAfter = R"("tel3": "1184", "wday_open": "06:)";
  TestServer server;
  server.Serve(kMosDataPath, fixture.substr(0, fixture.find(cutAfter) + cutAfter.size()));
  const auto rows = RunMos(server, {"東京都"}).RowsUtf8();
  // Header, then store 02110, then the cut store 02231, which keeps the columns read before the
  // cut and a detail URL built from the server's base URL.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"02231", "モスバーガー渋谷道玄坂店", "〒150-0043",
                                               "東京都渋谷区道玄坂2-6-17 渋東シネタワー1Ｆ", "", "",
                                               "", "", "", "", "", "", "", "", "", "", "",
                                               server.BaseUrl() + "/shop/detail/?shop_cd=02231"}));
}

TEST(MosRun, FiftyMegabyteDataFile) {
  constexpr int kStores = 15200;
  const std::string data = GenerateShopData(kStores);
  ASSERT_GE(data.size(), 50u * 1000 * 1000);
  TestServer server;
  server.Serve(kMosDataPath, data);
  const FetchRunResult result = RunMos(server, {"東京都", "沖縄県"});
  const std::vector<std::string> codes = CodesOf(result);
  // Store i lies in prefecture i % 47. Tokyo (index 12) gets 15200 / 47 = 323, plus 1 because 12 <
  // 15200 % 47 = 19, so 324 stores; Okinawa (index 46) gets 323, for 647 in all.
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(GeneratedStoresOf(12, kStores) +
                                                   GeneratedStoresOf(46, kStores)));
  // Tokyo's first store is i = 12, code 100012, and Tokyo's rows come first.
  EXPECT_EQ(codes.front(), GeneratedShopCode(12));
  // The last Okinawa store is the highest i below 15200 with i % 47 == 46: 15199 - (15153 % 47) =
  // 15199 - 19 = 15180, code 115180.
  EXPECT_EQ(codes.back(), GeneratedShopCode(kStores - 1 - (kStores - 1 - 46) % 47));
  EXPECT_EQ(server.CountRequests(kMosDataPath), 1);
}

TEST(MosRun, CancelDuringTheStoresKeepsTheRowsWritten) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  const FetchRunResult result =
      RunMos(server, {"東京都", "京都府"}, [](TMyThread& thread, int pauseIndex) {
        if (pauseIndex == 2) thread.Terminate();  // after the second store's row
      });
  // Pause 0 is the 500 one, and pauses 1 and 2 follow the first and second stores. Terminating at
  // 2 therefore keeps two rows and three pauses, and ends on the status 2/4.
  EXPECT_EQ(CodesOf(result), (std::vector<std::string>{"02110", "02231"}));
  EXPECT_EQ(result.pauses, (std::vector<int>{500, 300, 300}));
  EXPECT_EQ(result.statusTexts.back(), "モスバーガー店舗 - 東京都 : 2/4件 取得中");
  EXPECT_FALSE(result.tempFilesLeft);
}

TEST(MosRun, CancelBeforeTheSearchWritesNothing) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  const FetchRunResult result =
      RunMos(server, {"東京都", "京都府"}, [](TMyThread& thread, int) { thread.Terminate(); });
  EXPECT_EQ(result.Rows().size(), 1u);
  EXPECT_EQ(result.pauses, std::vector<int>{500});
  EXPECT_EQ(result.statusTexts,
            std::vector<std::string>{"モスバーガー店舗 - 東京都 : 0/0件 取得中"});
  EXPECT_EQ(result.outcome, FetchOutcome::NoStores);
}

// Two runs one after the other in the same program folder, the second with a data file of the
// same size: the second must read its own download, not what the first one cut.
std::vector<std::string> RunInFolder(const TempDir& folder, const TestServer& server) {
  FetchRunOptions options;
  options.chain = scMosBurger;
  options.prefectures = {"東京都"};
  options.sites.mosBurger = server.BaseUrl();
  options.folder = folder.Path();
  return CodesOf(RunFetchForTest(options));
}

TEST(MosRun, NextRunInTheSameFolderReadsItsOwnDownload) {
  const std::string first = ReadFixture("mos/shop.json");
  std::string second = first;
  const std::string code = R"("shop_cd": "02110")";
  second.replace(second.find(code), code.size(), R"("shop_cd": "02119")");
  // The two files differ in one code only and have the same size, so size cannot tell them apart;
  // the second run must still give 02119.
  ASSERT_EQ(first.size(), second.size());

  TempDir folder;
  TestServer server;
  server.Serve(kMosDataPath, first);
  EXPECT_EQ(RunInFolder(folder, server).front(), "02110");
  server.Serve(kMosDataPath, second);
  EXPECT_EQ(RunInFolder(folder, server).front(), "02119");
  // Each run downloads its own file; the second run does not reuse the first's.
  EXPECT_EQ(server.CountRequests(kMosDataPath), 2);
}

}  // namespace
}  // namespace tovanel::testing
