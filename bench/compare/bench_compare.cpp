// Two KFC store lists of 3,000 stores each (Shift_JIS CSV, 28 columns) compared: both files read,
// the stores classified and the report built. Afterwards the same comparison in Python (csv module
// and dictionaries, compare_csv.py) runs on the same files, and both figures are printed.
//
//   bench_compare [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collectors/kfc/kfc_store_page.h"
#include "common/text.h"
#include "compare/change_report.h"
#include "compare/store_compare.h"
#include "compare/store_file.h"
#include "fetch/csv_output.h"

namespace tovanel {
namespace {

// The earlier file has exactly this many rows; the newer one also draws codes from kStores up to
// kStores + 63.
constexpr int kStores = 3000;

// The paths are built once, in the temporary folder, by the static in Files(), and main removes
// the whole folder at the end.
struct BenchFiles {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovanel-bench-compare";
  std::filesystem::path earlier = folder / "earlier.csv";
  std::filesystem::path newer = folder / "newer.csv";
};

// A function-local static is initialised on first use, so the writer, every benchmark and main all
// see the same paths.
const BenchFiles& Files() {
  static const BenchFiles files;
  return files;
}

// Builds one UTF-8 row sized to the KFC header. Columns not set here stay empty, and version 1
// differs from version 0 only in the hours column. Store 7 gets the code "100007".
std::vector<std::string> StoreRow(int store, int version) {
  const std::string code = std::to_string(100000 + store);
  const std::string prefecture(kPrefectureNames[static_cast<std::size_t>(store % 47)]);
  const auto at = [](ColumnRole role) { return ColumnOf(scKfc, role); };
  std::vector<std::string> row(HeaderTitles(scKfc).size());
  row[at(ColumnRole::Code)] = code;
  row[at(ColumnRole::Name)] = "ケンタッキーフライドチキン 第" + std::to_string(store) + "号店";
  // 10 + store % 90 lies in 10..99, so the suffix always has two digits; store 95 gives
  // "160-0015".
  row[at(ColumnRole::PostalCode)] = "160-00" + std::to_string(10 + store % 90);
  row[at(ColumnRole::Address)] = prefecture + "中央区本町" + std::to_string(store % 9 + 1) + "-" +
                                 std::to_string(store % 30 + 1) + " 駅前ビル1階";
  // 1000 + store % 9000 always has four digits, from 1000 to 9999.
  row[at(ColumnRole::Telephone)] = "03-3342-" + std::to_string(1000 + store % 9000);
  row[kfc::kHours] = version == 0 ? "平日/10:00～22:00 土日祝/10:00～21:00" : "平日/10:00～23:00";
  // The mark depends on the column index as well as the store, so neighbouring columns of one row
  // differ.
  for (std::size_t i = kfc::kPonta; i < kfc::kOwner; ++i)
    row[i] = (store + i) % 3 == 0 ? "〇" : "×";
  row[kfc::kCreditCards] = "VISA / Mastercard / JCB";
  row[kfc::kOwner] = "日本KFCホールディングス";
  // Store 0 gives "35.600000" and store 2999 gives "35.602999", so every store's coordinates are
  // distinct.
  row[at(ColumnRole::Latitude)] = "35." + std::to_string(600000 + store);
  row[at(ColumnRole::Longitude)] = "139." + std::to_string(700000 + store);
  row[at(ColumnRole::DetailUrl)] = "https://kfc.example.jp/map/" + code;
  return row;
}

// Builds the whole file in memory, with values passed through FromUtf8, and writes it in one
// binary write so the bytes are not altered by newline translation.
void WriteList(const std::filesystem::path& path,
               const std::vector<std::vector<std::string>>& rows) {
  std::string bytes = BuildCsvLine(HeaderRow(scKfc));
  for (const auto& row : rows) {
    std::vector<std::string> encoded;
    for (const std::string& value : row) encoded.push_back(FromUtf8(value));
    bytes += BuildCsvLine(encoded);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// Earlier: stores 0..2999. Newer: every 50th store gone (沖縄県 not fetched at all), every 20th
// with new hours, 62 new stores.
void WriteBenchFiles() {
  std::filesystem::create_directories(Files().folder);
  std::vector<std::vector<std::string>> earlier, newer;
  for (int store = 0; store < kStores; ++store) {
    earlier.push_back(StoreRow(store, 0));
    // Stores 7, 57, … 2957 make 60 rows. Stores 46, 93, … 2960 make 63 more. Store 657 is in both
    // sets, so 122 rows are left out and the first loop gives the newer file 2878.
    if (store % 50 == 7 || store % 47 == 46) continue;
    // Only kept stores with store % 20 == 3 get the version-1 hours, so just those rows differ
    // between the two files.
    newer.push_back(StoreRow(store, store % 20 == 3 ? 1 : 0));
  }
  // Of the codes 3000..3063, only 3007 and 3054 have store % 47 == 46, which leaves the 62 new
  // stores.
  for (int store = kStores; store < kStores + 64; ++store) {
    if (store % 47 != 46) newer.push_back(StoreRow(store, 0));
  }
  WriteList(Files().earlier, earlier);
  WriteList(Files().newer, newer);
}

// Gives an empty StoreComparison when either read or the comparison fails, so the counters then
// show zeros. The coverage passed in is computed from the newer file alone.
StoreComparison CompareFiles() {
  const Result<StoreFile> earlier = ReadStoreFile(Files().earlier);
  const Result<StoreFile> newer = ReadStoreFile(Files().newer);
  if (!earlier || !newer) return {};
  Result<StoreComparison> comparison =
      CompareStores(earlier.Value(), newer.Value(), CoverageOfFile(newer.Value()));
  return comparison ? std::move(comparison).Value() : StoreComparison{};
}

// Both files read, compared, and the Shift_JIS report built.
void BM_CompareTwoFiles(benchmark::State& state) {
  // Declared outside the loop so the counts of the last iteration are still there for the
  // counters; every iteration reads the same files.
  StoreComparison comparison;
  for (auto _ : state) {
    comparison = CompareFiles();
    // DoNotOptimize keeps the report's construction in the timed work even though its text is
    // discarded.
    benchmark::DoNotOptimize(ChangeReportCsv(comparison, ReportEncoding::ShiftJis));
  }
  state.counters["added"] = comparison.counts.added;
  state.counters["closed"] = comparison.counts.closed;
  state.counters["changed"] = comparison.counts.changed;
  state.counters["unchecked"] = comparison.counts.unchecked;
}
BENCHMARK(BM_CompareTwoFiles)->Unit(benchmark::kMillisecond);

// The comparison alone, on files already read.
void BM_CompareReadRows(benchmark::State& state) {
  // Both files are read before the loop, so only CompareStores is timed. After SkipWithError the
  // function must return before the loop starts.
  const Result<StoreFile> earlier = ReadStoreFile(Files().earlier);
  const Result<StoreFile> newer = ReadStoreFile(Files().newer);
  if (!earlier || !newer) {
    state.SkipWithError("the generated files cannot be read");
    return;
  }
  // The coverage is computed once, outside the timed loop.
  const Coverage coverage = CoverageOfFile(newer.Value());
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompareStores(earlier.Value(), newer.Value(), coverage));
  }
}
BENCHMARK(BM_CompareReadRows)->Unit(benchmark::kMillisecond);

// Reading one file into rows: the Shift_JIS conversion and the CSV cutting.
void BM_ReadOneFile(benchmark::State& state) {
  // Each iteration includes opening and reading the file as well as the conversion and the
  // splitting.
  for (auto _ : state) benchmark::DoNotOptimize(ReadStoreFile(Files().earlier));
}
BENCHMARK(BM_ReadOneFile)->Unit(benchmark::kMillisecond);

void BM_ShiftJisToUtf8(benchmark::State& state) {
  std::ifstream in(Files().earlier, std::ios::binary);
  // The raw bytes are read once, so only the conversion of the whole file is timed.
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  for (auto _ : state) benchmark::DoNotOptimize(ToUtf8(bytes));
  // Bytes divided by 1e6, so the counter is in decimal megabytes.
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ShiftJisToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovanel

int main(int argc, char** argv) {
  // The files are written before flag parsing, so every selected benchmark and the comparison
  // after them find them in place.
  tovanel::WriteBenchFiles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // One more untimed comparison supplies the counts printed next to the Python figure.
  const tovanel::StoreComparison comparison = tovanel::CompareFiles();
  std::printf("tovanel: %s\n", tovanel::ChangeCountsText(comparison.counts).c_str());
  // The child process writes to the same stdout, so the buffered line is flushed first to keep it
  // ahead of Python's output.
  std::fflush(stdout);
  const std::string command = std::string(TOVANEL_PYTHON3) + " " + TOVANEL_COMPARE_SCRIPT + " " +
                              tovanel::Files().earlier.string() + " " +
                              tovanel::Files().newer.string();
  // Any nonzero status from the Python run makes the program exit with 1, after the folder has
  // been removed.
  const int status = std::system(command.c_str());
  // The error_code overload keeps a failed removal from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(tovanel::Files().folder, ignored);
  return status == 0 ? 0 : 1;
}
