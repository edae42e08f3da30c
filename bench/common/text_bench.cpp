// FromUtf8 followed by SplitItems on a 5 MB one-line JSON-like text that is mostly Japanese,
// and the peak memory of a 100 MB download.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <httplib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/common/bench_support.h"
#include "common/download.h"
#include "common/lines.h"
#include "common/text.h"

namespace {

// Items like the chains' data files: ", " between them, Japanese values.
std::string JapaneseLine(std::size_t bytes) {
  // One record of a few hundred bytes, repeated until the line reaches the requested size; the
  // line can overshoot by up to one record.
  const std::string record =
      "{\"shop_cd\": \"01234\", \"name\": \"モスバーガー新宿南口店\", \"addr_al\": "
      "\"東京都新宿区西新宿１－１－３　新宿ミロード２階\", \"access\": \"ＪＲ新宿駅南口より徒歩１分"
      "<br>京王線新宿駅より徒歩３分\", \"wday_op\": \"７：００\", \"wday_cl\": \"２３：００〜\", "
      "\"free_te\": \"テイクアウト・ネット注文受付中。駐車場はございません。\", \"sort\": 1}, ";
  std::string line = "[";
  while (line.size() < bytes) line += record;
  return line + "]";
}

const std::string& Line() {
  // Built once on first use and shared by every benchmark and the Python comparison, so building
  // the 5 MB line is never timed.
  static const std::string line = JapaneseLine(5 * 1024 * 1024);
  return line;
}

void BM_FromUtf8ThenSplitItems(benchmark::State& state) {
  const std::string& line = Line();
  // One short conversion before the timed loop, so that whatever a first call sets up is not
  // counted in the first iteration.
  tovanel::FromUtf8("warm the table");
  for (auto _ : state) {
    std::string sjis = tovanel::FromUtf8(line);
    auto items = tovanel::SplitItems(sjis);
    benchmark::DoNotOptimize(items.data());
  }
  // Counts bytes of the UTF-8 input; for example, 10 iterations over a 5 MB line report 50 MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_FromUtf8ThenSplitItems)->Unit(benchmark::kMillisecond);

long PeakResidentKilobytes() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the process's peak resident size since it started, in kilobytes on Linux. It
  // never falls, so only a rise during the download shows.
  return usage.ru_maxrss;
}

// The body streams through to the file: the peak resident size must not grow with the body.
void BM_Download100MegabytesPeakMemory(benchmark::State& state) {
  constexpr std::size_t kBody = 100u * 1024 * 1024;
  httplib::Server server;
  server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(kBody, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    static const std::string chunk(64 * 1024, 'x');
                                    // Each call sends at most one 64 KB chunk, and the last call
                                    // only what remains; at an offset 10 bytes short of the body,
                                    // it sends 10.
                                    const std::size_t size = std::min(chunk.size(), kBody - offset);
                                    sink.write(chunk.data(), size);
                                    return true;
                                  });
  });
  // Binding to any free port avoids clashing with a fixed one, and the loop below waits until the
  // listening thread is running.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto target = std::filesystem::temp_directory_path() / "tovanel-bench-download.dat";
  const long before = PeakResidentKilobytes();
  for (auto _ : state) {
    (void)tovanel::DownloadToFile("http://127.0.0.1:" + std::to_string(port) + "/big", target,
                                  tovanel::UserAgent::Desktop);
  }
  // The file's size shows whether the whole body arrived, and comparing the two peaks shows
  // whether memory rose with the body.
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(target)) / 1048576.0;
  state.counters["peak_RSS_before_MB"] = static_cast<double>(before) / 1024.0;
  state.counters["peak_RSS_after_MB"] = static_cast<double>(PeakResidentKilobytes()) / 1024.0;
  std::filesystem::remove(target);
  // stop ends listen_after_bind, so the thread can be joined.
  server.stop();
  thread.join();
}
BENCHMARK(BM_Download100MegabytesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Walking the items of the line with a reader, as the data files are cut.
void BM_FromUtf8ThenItemReader(benchmark::State& state) {
  const std::string& line = Line();
  tovanel::FromUtf8("warm the table");
  for (auto _ : state) {
    const std::string sjis = tovanel::FromUtf8(line);
    tovanel::ItemReader reader(sjis);
    std::size_t count = 0;
    while (reader.Next()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_FromUtf8ThenItemReader)->Unit(benchmark::kMillisecond);

// Ours next to Python's codec on the same bytes (best of 10, wall time), and the heap peak of
// reading, converting and walking a 50 MB line of commas from a file.
void CompareWithPython(const char* program) {
  const std::string& line = Line();
  // Starts above any real time, so the first run sets the best.
  double best = 1e9;
  for (int run = 0; run < 10; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    std::string sjis = tovanel::FromUtf8(line);
    benchmark::DoNotOptimize(tovanel::SplitItems(sjis).size());
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                  .count());
  }
  std::printf("\nours FromUtf8 + SplitItems, best of 10: %.1f ms for %.1f MB\n", best,
              static_cast<double>(line.size()) / 1048576.0);
  const double python = tovanel::bench::RunYardstick(
      std::string("python3 " TOVANEL_BENCH_DIR "/python_codec.py ") + program);
  // The ratio is skipped when the script failed and gave a negative value; Python at 300 ms
  // against ours at 100 ms prints 3.00 x.
  if (python > 0) std::printf("python / ours: %.2f x (goal: at least 2)\n", python / best);

  const auto path = std::filesystem::temp_directory_path() / "tovanel-bench-commas.dat";
  constexpr std::size_t kCommas = 50u * 1000 * 1000;
  // The ofstream is a temporary that closes at the end of the statement, so the file is complete
  // before it is read. The 50 MB string is freed by then as well.
  std::ofstream(path, std::ios::binary) << std::string(kCommas, ',') << "\n";
  std::size_t items = 0;
  // PeakHeapOf counts only heap above what is in use now, so the peak holds just the reading,
  // conversion and walk.
  const std::size_t peak = tovanel::bench::PeakHeapOf([&path, &items] {
    const std::string text = tovanel::ReadConvertedFirstLine(path);
    tovanel::ItemReader reader(text);
    while (reader.Next()) ++items;
  });
  std::printf(
      "50 MB line of commas: %zu items, heap peak %.1f MB = %.2f x the line (goal: at most 3)\n",
      items, static_cast<double>(peak) / 1e6, static_cast<double>(peak) / kCommas);
  std::filesystem::remove(path);
}

}  // namespace

// Writes the benchmark's text for the Python comparison script, when asked.
int main(int argc, char** argv) {
  // Checked before benchmark::Initialize. This mode runs no benchmark and writes the line in
  // binary, exactly as generated.
  if (argc == 3 && std::string(argv[1]) == "--write-line") {
    std::ofstream(argv[2], std::ios::binary) << Line();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  CompareWithPython(argv[0]);
  return 0;
}
