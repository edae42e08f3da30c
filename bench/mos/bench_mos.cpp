// All 47 prefectures cut from a data file of 1,500 stores (about 5 MB), pauses excluded.
//
//   bench_mos [--write_data=FILE] [benchmark flags]
//
// --write_data also saves the generated data file, for mos_json_compare.py beside this file.
// After the benchmarks the program runs that script itself on the same file and prints its figure
// next to ours, with the heap peak of the cut.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/bench_support.h"
#include "collectors/mos/mos_collector.h"
#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/codepage.h"
#include "common/lines.h"
#include "common/text.h"
#include "fetch/store_chain.h"
#include "tests/mos/shop_data_generator.h"

namespace tovanel::mos {
namespace {

constexpr int kStores = 1500;

using Clock = std::chrono::steady_clock;

const std::string& DataFile() {
  static const std::string data = testing::GenerateShopData(kStores);
  return data;
}

const std::vector<std::string>& PrefectureNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> converted;
    for (std::string_view name : kPrefectureNames) converted.push_back(FromUtf8(name));
    return converted;
  }();
  return names;
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A run without a window, a server or pauses: the download copies the generated file into
// place and records how long that took, so it can be left out of the figure.
class BenchThread final : public WorkerThread {
 public:
  BenchThread() : folder_(std::filesystem::temp_directory_path() / "tovanel-bench-mos") {
    std::filesystem::create_directories(folder_);
    tempFile_ = folder_ / "tmp.dat";
    secondTempFile_ = folder_ / "tmp2.dat";
  }
  ~BenchThread() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool Terminated() const override { return false; }
  void WriteStoreRow(const std::vector<std::string>& values) override {
    ++rows;
    bytes += values[kMosAddress].size();
  }
  void Pause(int) override {}
  DownloadResult Download(const std::string&, const std::filesystem::path& target,
                          UserAgent) override {
    const auto begin = Clock::now();
    WriteFile(target, DataFile());
    downloadTime += Clock::now() - begin;
    return HttpAnswer{200};
  }
  void NoteBrokenDownload(const std::string&, const std::string&) override {}
  const SiteAddresses& Sites() const override { return sites_; }
  const std::filesystem::path& TempFile() const override { return tempFile_; }
  const std::filesystem::path& SecondTempFile() const override { return secondTempFile_; }

  int rows = 0;
  std::size_t bytes = 0;
  Clock::duration downloadTime{};

 private:
  std::filesystem::path folder_;
  std::filesystem::path tempFile_;
  std::filesystem::path secondTempFile_;
  SiteAddresses sites_;
};

// The collector as a run calls it: the first prefecture downloads and cuts the file, the other
// 46 reuse the cut.
void BM_MosAllPrefectures(benchmark::State& state) {
  BenchThread thread;
  for (auto _ : state) {
    std::filesystem::remove(thread.SecondTempFile());
    thread.rows = 0;
    thread.downloadTime = {};
    const auto begin = Clock::now();
    mos::Collector collector;  // one per run, as the worker makes it
    for (const std::string& name : PrefectureNames()) {
      const StoreListing listing = collector.ListStores(thread, name);
      for (std::size_t index = 0; index < listing.storesListed; ++index) {
        collector.CollectStore(thread, index);
      }
    }
    const auto processing = Clock::now() - begin - thread.downloadTime;
    state.SetIterationTime(std::chrono::duration<double>(processing).count());
  }
  if (thread.rows != kStores) state.SkipWithError("not every store was written");
  state.counters["rows"] = thread.rows;
  state.counters["file_MB"] = static_cast<double>(DataFile().size()) / 1e6;
}
BENCHMARK(BM_MosAllPrefectures)->UseManualTime()->Unit(benchmark::kMillisecond);

// For comparison: the file read and cut again for every prefecture.
void BM_MosAllPrefecturesCutEachTime(benchmark::State& state) {
  BenchThread thread;
  WriteFile(thread.SecondTempFile(), DataFile());
  const auto never = [] { return false; };
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& name : PrefectureNames()) {
      const MosDataFile data = ReadMosDataFile(thread.SecondTempFile());
      for (const MosRecordStart& start : FindRecordStarts(data, name, never)) {
        benchmark::DoNotOptimize(BuildMosStoreRow(data, start, "", never));
        ++rows;
      }
    }
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_MosAllPrefecturesCutEachTime)->Unit(benchmark::kMillisecond);

// The one-time part: reading and cutting the file.
void BM_MosCutDataFile(benchmark::State& state) {
  BenchThread thread;
  WriteFile(thread.SecondTempFile(), DataFile());
  for (auto _ : state) benchmark::DoNotOptimize(ReadMosDataFile(thread.SecondTempFile()));
}
BENCHMARK(BM_MosCutDataFile)->Unit(benchmark::kMillisecond);

// The parts of the cut: reading the line, checking that it can be cut as UTF-8, converting it
// whole (what a malformed line costs) and building every row from one cut.
void BM_MosReadLine(benchmark::State& state) {
  BenchThread thread;
  WriteFile(thread.SecondTempFile(), DataFile());
  for (auto _ : state) benchmark::DoNotOptimize(ReadFirstLine(thread.SecondTempFile()));
}
BENCHMARK(BM_MosReadLine)->Unit(benchmark::kMillisecond);

void BM_MosCheckStructure(benchmark::State& state) {
  const std::string_view line = DataFile();
  for (auto _ : state) benchmark::DoNotOptimize(KeepsAsciiStructure(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_MosCheckStructure)->Unit(benchmark::kMillisecond);

void BM_MosCutLineConvertedWhole(benchmark::State& state) {
  const std::string_view line = DataFile();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CutMosDataLine(line, MosLineEncoding::ShiftJis));
  }
}
BENCHMARK(BM_MosCutLineConvertedWhole)->Unit(benchmark::kMillisecond);

void BM_MosCutLine(benchmark::State& state) {
  const std::string_view line = DataFile();
  for (auto _ : state) benchmark::DoNotOptimize(CutMosDataLine(line));
}
BENCHMARK(BM_MosCutLine)->Unit(benchmark::kMillisecond);

void BM_MosRowsOfAllPrefectures(benchmark::State& state) {
  const auto never = [] { return false; };
  const MosDataFile data = CutMosDataLine(DataFile());
  for (auto _ : state) {
    for (const std::string& name : PrefectureNames()) {
      for (const MosRecordStart& start : FindRecordStarts(data, name, never)) {
        benchmark::DoNotOptimize(BuildMosStoreRow(data, start, "", never));
      }
    }
  }
}
BENCHMARK(BM_MosRowsOfAllPrefectures)->Unit(benchmark::kMillisecond);

// The whole cut as the collector does it, pauses and output left out: read and cut the file
// once, then the record starts and rows of all 47 prefectures.
int CutAllPrefectures(const std::filesystem::path& file) {
  const auto never = [] { return false; };
  const MosDataFile data = ReadMosDataFile(file);
  int rows = 0;
  for (const std::string& name : PrefectureNames()) {
    for (const MosRecordStart& start : FindRecordStarts(data, name, never)) {
      benchmark::DoNotOptimize(BuildMosStoreRow(data, start, "", never));
      ++rows;
    }
  }
  return rows;
}

// Our figure next to Python's on the same file, both best of 10 in wall time, and the heap
// peak of the cut against the file size.
void CompareWithPython() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "tovanel-bench-mos-compare.json";
  WriteFile(file, DataFile());
  CutAllPrefectures(file);  // builds the code page table once
  double best = 1e9;
  int rows = 0;
  for (int run = 0; run < 10; ++run) {
    const auto begin = Clock::now();
    rows = CutAllPrefectures(file);
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  const std::size_t peak = bench::PeakHeapOf([&file] { CutAllPrefectures(file); });
  std::printf("\nMOS Burger data file: %.2f MB, %d stores, all 47 prefectures\n",
              static_cast<double>(DataFile().size()) / 1e6, rows);
  std::printf("ours (read, check, cut, build rows), best of 10: %.1f ms\n", best);
  const double python =
      bench::RunYardstick("python3 " TOVANEL_BENCH_DIR "/mos_json_compare.py " + file.string());
  if (python > 0) {
    std::printf("ours / python: %.2f (goal: at most 0.30)\n", best / python);
  }
  std::printf("heap peak of the cut: %.1f MB, %.2f x the file (goal: at most 3)\n",
              static_cast<double>(peak) / 1e6,
              static_cast<double>(peak) / static_cast<double>(DataFile().size()));
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tovanel::mos

int main(int argc, char** argv) {
  const std::string_view writeFlag = "--write_data=";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, writeFlag.size()) == writeFlag) {
      tovanel::mos::WriteFile(std::string(arg.substr(writeFlag.size())), tovanel::mos::DataFile());
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tovanel::mos::CompareWithPython();
  return 0;
}
