// The estimate of the time left in a prefecture, from the pauses a run asks for: alone, and fed
// by the real worker with the pauses recorded instead of slept.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collectors/store_collector.h"
#include "common/text.h"
#include "fetch/data_folder.h"
#include "fetch/fetch_worker.h"
#include "fetch/time_left.h"
#include "tests/support/recording_pauser.h"
#include "tests/support/temp_dir.h"

namespace tovanel {
namespace {

// One prefecture of a chain as its collector paces it: pauses before the store count is known
// (a list, a data file), then the pauses of each store.
struct Pacing {
  int beforeStores;
  std::vector<int> perStore;
};

struct EstimateCase {
  const char* name;
  Pacing pacing;
  int stores;
  int done;  // stores done when the estimate is read
  std::optional<int> minutes;
};

// McDonald's: list 300, store page 500, stations 500. MOS Burger: data file 500, 300 a store.
// KFC: list 300, store page 800.
const Pacing kMcDonalds{300, {500, 500}};
const Pacing kMos{500, {300}};
const Pacing kKfc{300, {800}};

const EstimateCase kEstimateCases[] = {
    {"nothing_done_yet", kMcDonalds, 130, 0, std::nullopt},
    {"mcdonalds_129_left", kMcDonalds, 130, 1, 2},               // 129 s
    {"mcdonalds_30_left_rounds_to_1", kMcDonalds, 130, 100, 1},  // 30 s
    {"mcdonalds_all_done", kMcDonalds, 130, 130, std::nullopt},
    {"mcdonalds_1_left_at_least_1", kMcDonalds, 130, 129, 1},  // 1 s
    {"mos_299_left", kMos, 300, 1, 1},                         // 89.7 s
    {"mos_300_left", kMos, 301, 1, 2},                         // 90 s
    {"kfc_1000_left", kKfc, 1001, 1, 13},                      // 800 s
};

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, FromThePausesOfTheStoresDone) {
  const EstimateCase& c = GetParam();
  TimeLeftEstimate estimate;
  estimate.BeginPrefecture();
  estimate.NotePause(c.pacing.beforeStores, false);
  estimate.NoteStores(0, c.stores);
  for (int store = 1; store <= c.done; ++store) {
    for (int pause : c.pacing.perStore) estimate.NotePause(pause, true);
    estimate.NoteStores(store, c.stores);
  }
  EXPECT_EQ(estimate.MinutesLeft(), c.minutes);
}

INSTANTIATE_TEST_SUITE_P(Table, EstimateTest, ::testing::ValuesIn(kEstimateCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TimeLeftText, SaysMinutesInPlaceOfFetching) {
  EXPECT_EQ(TimeLeftText(1), "残り約1分");
  EXPECT_EQ(TimeLeftText(13), "残り約13分");
  EXPECT_EQ(StatusWithTimeLeft("マクドナルド店舗 - 東京都 : 3/120件 取得中", 2),
            "マクドナルド店舗 - 東京都 : 3/120件 残り約2分");
  EXPECT_EQ(StatusWithTimeLeft("other", 2), "other 残り約2分");
}

// Records what the worker reports with each store.
class EstimateHost final : public FetchHost {
 public:
  void BeginProgress(int) override {}
  void StepPrefectureProgress() override {}
  void ReportStoreProgress(const std::string&) override { ADD_FAILURE() << "without estimate"; }
  void ReportStoreProgressAndTimeLeft(const std::string& text,
                                      std::optional<int> minutesLeft) override {
    reports.emplace_back(ToUtf8(text), minutesLeft);
  }
  void NotifyFetchEnded() override {}
  std::vector<std::pair<std::string, std::optional<int>>> reports;
};

// McDonald's pacing: a list pause, then two pauses a store; 130 stores in 北海道, 250 in 東京都.
class PacedCollector final : public StoreCollector {
 public:
  StoreListing ListStores(WorkerThread& worker, const std::string& name) override {
    worker.Pause(300);
    const int stores = name == FromUtf8("北海道") ? 130 : 250;
    return StoreListing{stores, static_cast<std::size_t>(stores)};
  }
  void CollectStore(WorkerThread& worker, std::size_t) override {
    worker.WriteStoreRow({"row"});
    worker.Pause(500);
    worker.Pause(500);
  }
};

TEST(TimeLeftFromTheWorker, UsesTheStorePausesOfTheRunAndCarriesThemIntoTheNextPrefecture) {
  testing::TempDir folder;
  FetchSelection selection;
  selection.chain = scMcDonalds;
  selection.prefectures = {FromUtf8("北海道"), FromUtf8("東京都")};
  selection.outputPath = folder.Path() / "out.csv";
  EstimateHost host;
  FetchFlags flags;
  testing::RecordingPauser pauser;
  TMyThread thread(host, flags, selection, DataFolder(folder.Path()), {}, pauser);
  thread.UseCollector(std::make_unique<PacedCollector>());
  thread.Resume();
  thread.WaitFor();

  const std::vector<int> pauses = pauser.Pauses();
  ASSERT_EQ(pauses.size(), 2u + 2u * (130 + 250));
  ASSERT_EQ(host.reports.size(), 130u + 250u);
  using Report = std::pair<std::string, std::optional<int>>;
  // The whole run: the stores left here and, for the prefecture to come, as many as this one has.
  EXPECT_EQ(host.reports[0], Report("マクドナルド店舗 - 北海道 : 1/130件 取得中", 4));
  EXPECT_EQ(host.reports[99], Report("マクドナルド店舗 - 北海道 : 100/130件 取得中", 3));
  EXPECT_EQ(host.reports[129], Report("マクドナルド店舗 - 北海道 : 130/130件 取得中", 2));
  // The list pause of the second prefecture is not a store's: still one second a store.
  EXPECT_EQ(host.reports[130], Report("マクドナルド店舗 - 東京都 : 1/250件 取得中", 4));
  EXPECT_EQ(host.reports[279], Report("マクドナルド店舗 - 東京都 : 150/250件 取得中", 2));
}

}  // namespace
}  // namespace tovanel
