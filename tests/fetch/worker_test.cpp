// The run of one fetch on the real worker thread, with small collectors that stand for a chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/text.h"
#include "fetch/fetch_worker.h"
#include "tests/support/engine_harness.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::FetchRunOptions;
using testing::FetchRunResult;
using testing::RunFetchForTest;

// Writes `stores` rows for every prefecture, pausing after each and polling the stop request.
testing::FetchRunOptions StoresPerPrefecture(int stores, std::vector<std::string> prefectures) {
  FetchRunOptions options;
  options.chain = scMosBurger;
  options.prefectures = std::move(prefectures);
  // A shared string carries the prefecture from listStores to collectStore, because each lambda
  // holds its own copy of the pointer and the tests show listing runs before that prefecture's
  // stores are collected.
  auto prefecture = std::make_shared<std::string>();
  options.collector.listStores = [stores, prefecture](WorkerThread&, const std::string& name) {
    *prefecture = name;
    return StoreListing{stores, static_cast<std::size_t>(stores)};
  };
  options.collector.collectStore = [prefecture](WorkerThread& thread, std::size_t index) {
    thread.WriteStoreRow({*prefecture, std::to_string(index)});
    // Each store pauses 300 after its row is written, so a termination requested from onPause
    // lands after that row is already kept.
    thread.Pause(300);
  };
  return options;
}

// The header alone, as UTF-8, which is the whole file when no store row is written.
std::string HeaderLine(StoreChain chain) {
  return ToUtf8(BuildCsvLine(HeaderRow(chain)));
}

TEST(WorkerRun, CallsBackInOrderAndWritesPrefecturesAsGiven) {
  // Two stores in each of two prefectures give "begin:2" for the prefecture count, one "step" per
  // prefecture and one "store" per row.
  const FetchRunResult result = RunFetchForTest(StoresPerPrefecture(2, {"北海道", "東京都"}));
  EXPECT_EQ(result.events, (std::vector<std::string>{"begin:2", "step", "store", "store", "step",
                                                     "store", "store", "end"}));
  // The status counts stores within the prefecture: 1/2 at the first store of 北海道, 2/2 at the last
  // of 東京都.
  EXPECT_EQ(result.statusTexts.front(), "モスバーガー店舗 - 北海道 : 1/2件 取得中");
  EXPECT_EQ(result.statusTexts.back(), "モスバーガー店舗 - 東京都 : 2/2件 取得中");
  EXPECT_EQ(ToUtf8(result.csv), HeaderLine(scMosBurger) +
                                    "\"北海道\",\"0\"\r\n\"北海道\",\"1\"\r\n"
                                    "\"東京都\",\"0\"\r\n\"東京都\",\"1\"\r\n");
  EXPECT_EQ(result.outcome, FetchOutcome::Complete);
  // Four rows give four pauses of 300, one per store.
  EXPECT_EQ(result.pauses, (std::vector<int>{300, 300, 300, 300}));
  EXPECT_FALSE(result.tempFilesLeft);
}

TEST(WorkerRun, StepsTheBarBeforeTheOnlyPrefectureIsCollected) {
  FetchRunOptions options = StoresPerPrefecture(0, {"北海道"});
  options.chain = scMcDonalds;
  const FetchRunResult result = RunFetchForTest(options);
  // With zero stores the bar still steps once, and with only the header written the outcome is
  // NoStores.
  EXPECT_EQ(result.events, (std::vector<std::string>{"begin:1", "step", "store", "end"}));
  EXPECT_EQ(result.statusTexts,
            (std::vector<std::string>{"マクドナルド店舗 - 北海道 : 0/0件 取得中"}));
  EXPECT_EQ(ToUtf8(result.csv), HeaderLine(scMcDonalds));
  EXPECT_EQ(result.outcome, FetchOutcome::NoStores);
}

// The end of a run stopped by a termination request: the rows kept, one prefecture begun.
void ExpectStoppedRun(const FetchRunResult& result, std::size_t rowsKept, FetchOutcome outcome) {
  // Rows() includes the header, hence the 1 added to the store rows kept.
  EXPECT_EQ(result.Rows().size(), 1 + rowsKept);
  // A single "step" shows that no later prefecture was begun after the stop.
  EXPECT_EQ(std::count(result.events.begin(), result.events.end(), "step"), 1);
  EXPECT_EQ(result.events.back(), "end");
  EXPECT_EQ(result.outcome, outcome);
  EXPECT_FALSE(result.tempFilesLeft);
}

// Stop during the second store of the first prefecture.
TEST(WorkerRun, StopsAtTheNextPollAfterTheTerminationRequest) {
  FetchRunOptions options = StoresPerPrefecture(5, {"北海道", "東京都"});
  // Index 1 is the second pause, after the second row, so two rows are kept and 東京都 is never
  // reached.
  options.onPause = [](TMyThread& thread, int index) {
    if (index == 1) thread.Terminate();
  };
  ExpectStoppedRun(RunFetchForTest(options), 2, FetchOutcome::Incomplete);
}

// Stop before anything but the header is written.
TEST(WorkerRun, AStopBeforeTheFirstRowLeavesTheHeaderAlone) {
  FetchRunOptions options = StoresPerPrefecture(5, {"北海道", "東京都"});
  options.collector.listStores = [](WorkerThread&, const std::string&) {
    return StoreListing{1, 1};
  };
  // Here the pause comes before the write, so the stop at the first pause leaves "late" unwritten
  // and only the header in the file.
  options.collector.collectStore = [](WorkerThread& thread, std::size_t) {
    thread.Pause(300);
    if (!thread.Terminated()) thread.WriteStoreRow({"late"});
  };
  options.onPause = [](TMyThread& thread, int) { thread.Terminate(); };
  ExpectStoppedRun(RunFetchForTest(options), 0, FetchOutcome::NoStores);
}

TEST(WorkerRun, RemovesTemporaryFilesLeftByAKilledRunBeforeCollecting) {
  FetchRunOptions options;
  options.chain = scKfc;
  options.prefectures = {"東京都"};
  // A leftover temp file stands for a killed run and must be gone before the first listing.
  options.staleTempContent = "half a data file from a run that was killed";
  // It starts true so that the test fails if listStores never runs.
  bool staleSeen = true;
  options.collector.listStores = [&staleSeen](WorkerThread& thread, const std::string&) {
    staleSeen = std::filesystem::exists(thread.TempFile()) ||
                std::filesystem::exists(thread.SecondTempFile());
    // Writing both temp files here also checks that the run removes them at its end.
    std::ofstream(thread.TempFile()) << "page";
    std::ofstream(thread.SecondTempFile()) << "data";
    return StoreListing{};
  };
  const FetchRunResult result = RunFetchForTest(options);
  EXPECT_FALSE(staleSeen);
  EXPECT_FALSE(result.tempFilesLeft);
}

TEST(WorkerRun, TellsAnUnreachableSiteFromOneWithoutStores) {
  testing::TestServer server;
  server.Serve("/list", "no stores here");
  testing::TestServer failing;
  failing.Serve("/list", "no stores here", 500);
  struct Case {
    std::string base;
    FetchOutcome outcome;
  };
  // A 200 reply without stores is NoStores. A 500 status, a closed port or an empty base that
  // gives no usable address are all SiteUnreachable.
  const std::vector<Case> cases = {
      {server.BaseUrl(), FetchOutcome::NoStores},
      {failing.BaseUrl(), FetchOutcome::SiteUnreachable},
      {testing::ClosedBaseUrl(), FetchOutcome::SiteUnreachable},
      {"", FetchOutcome::SiteUnreachable},
  };
  for (const Case& c : cases) {
    FetchRunOptions options;
    options.prefectures = {"北海道", "青森県"};
    options.collector.listStores = [base = c.base](WorkerThread& thread, const std::string&) {
      (void)thread.Download(base + "/list", thread.TempFile(), UserAgent::Desktop);
      return StoreListing{};
    };
    EXPECT_EQ(RunFetchForTest(options).outcome, c.outcome) << c.base;
  }
}

TEST(WorkerRun, ReportsAFileThatCannotBeWrittenAndStillEnds) {
  for (const std::string path : {"/nonexistent-folder/out.csv", "/dev/full"}) {
    // Where /dev/full is absent the write-failure case cannot be made, so it is skipped.
    if (path == "/dev/full" && !std::filesystem::exists(path)) continue;
    FetchRunOptions options = StoresPerPrefecture(3, {"北海道"});
    options.outputPath = path;
    const FetchRunResult result = RunFetchForTest(options);
    EXPECT_EQ(result.outcome, FetchOutcome::OutputFailed) << path;
    // Even when the output cannot be written, the run must still report its end.
    EXPECT_EQ(result.events.back(), "end");
  }
}

}  // namespace
}  // namespace tovanel

namespace tovanel {
namespace {

TEST(WorkerRun, AnExceptionInACollectorStillEndsTheRunAsAFailure) {
  FetchRunOptions options;
  options.prefectures = {"北海道", "青森県"};
  options.collector.listStores = [](WorkerThread&, const std::string&) {
    return StoreListing{1, 1};
  };
  options.collector.collectStore = [](WorkerThread& thread, std::size_t) {
    thread.WriteStoreRow({"a row"});
    // The throw comes after a row has been written, which checks that a partly collected store
    // leaves no row behind.
    throw std::bad_alloc();
  };
  const FetchRunResult result = RunFetchForTest(options);
  EXPECT_EQ(result.outcome, FetchOutcome::OutputFailed);
  EXPECT_EQ(result.events.back(), "end");
  // The exception ends the run inside the first prefecture, so 青森県 never begins.
  EXPECT_EQ(std::count(result.events.begin(), result.events.end(), "step"), 1);
  // The header only: the store broke off part way, and every row in the file is a whole store.
  EXPECT_EQ(result.Rows().size(), 1u);
  EXPECT_FALSE(result.tempFilesLeft);
}

}  // namespace
}  // namespace tovanel
