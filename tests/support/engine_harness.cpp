/*
 * Runs the fetch worker the way the batch command does. It builds a selection from the options,
 * optionally swaps in a collector made of test functions, and starts the thread and waits for it.
 * The host records every progress callback as a short event string, and the pauser records the
 * pauses. Afterwards it reads the output file, the report's outcome and row count, and whether
 * temp files remain. ParseCsv splits the engine's CSV so that tests can compare values.
 */
#include "tests/support/engine_harness.h"

#include <fstream>

#include "common/text.h"
#include "fetch/data_folder.h"
#include "fetch/fetch_worker.h"
#include "tests/support/recording_pauser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

class RecordingHost final : public FetchHost {
 public:
  // Holds a reference: result must outlive the host, which holds here because both live inside
  // RunFetchForTest.
  explicit RecordingHost(FetchRunResult& result) : result_(result) {}
  void BeginProgress(int total) override {
    result_.events.push_back("begin:" + std::to_string(total));
  }
  void StepPrefectureProgress() override { result_.events.push_back("step"); }
  void ReportStoreProgress(const std::string& text) override {
    result_.events.push_back("store");
    result_.statusTexts.push_back(ToUtf8(text));
  }
  void NotifyFetchEnded() override { result_.events.push_back("end"); }

 private:
  FetchRunResult& result_;
};

class StepsCollector final : public StoreCollector {
 public:
  explicit StepsCollector(CollectorSteps steps) : steps_(std::move(steps)) {}
  StoreListing ListStores(WorkerThread& thread, const std::string& prefectureName) override {
    return steps_.listStores(thread, prefectureName);
  }
  void CollectStore(WorkerThread& thread, std::size_t index) override {
    // Without collectStore, each store's step does nothing.
    if (steps_.collectStore) steps_.collectStore(thread, index);
  }

 private:
  CollectorSteps steps_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

FetchRunResult RunFetchForTest(const FetchRunOptions& options) {
  FetchRunResult result;
  // Created even when the options give a folder; it is unused in that case.
  TempDir temporary;
  const std::filesystem::path folder = options.folder.empty() ? temporary.Path() : options.folder;
  const DataFolder data(folder);
  if (!options.staleTempContent.empty()) {
    // Both temp files get the same content before the thread starts, so the run meets them as left
    // over.
    WriteFile(data.TempFile(), options.staleTempContent);
    WriteFile(data.SecondTempFile(), options.staleTempContent);
  }
  FetchSelection selection;
  selection.chain = options.chain;
  for (const std::string& name : options.prefectures)
    selection.prefectures.push_back(FromUtf8(name));
  selection.outputPath =
      options.outputPath.empty() ? folder / "out.csv" : std::filesystem::path(options.outputPath);
  selection.format = options.format;
  selection.resume = options.resume;

  RecordingHost host(result);
  FetchFlags flags;
  RecordingPauser pauser;
  TMyThread thread(host, flags, selection, data, options.sites, pauser, {}, options.retry);
  // Only listStores decides: a collectStore on its own is ignored.
  if (options.collector.listStores) {
    thread.UseCollector(std::make_unique<StepsCollector>(options.collector));
  }
  if (options.onPause) {
    // Captures the thread and options by reference, which is valid because WaitFor returns before
    // either goes away.
    pauser.onPause = [&thread, &options](int index) { options.onPause(thread, index); };
  }
  thread.Resume();
  thread.WaitFor();

  // A run that wrote no output file leaves csv empty.
  if (std::filesystem::is_regular_file(selection.outputPath)) {
    result.csv = ReadFileBytes(selection.outputPath.string());
  }
  result.pauses = pauser.Pauses();
  const FetchReport report = thread.Report();
  result.outcome = report.outcome;
  result.rowsWritten = report.figures.rowsWritten;
  result.tempFilesLeft =
      std::filesystem::exists(data.TempFile()) || std::filesystem::exists(data.SecondTempFile());
  return result;
}

// Inside quotes, "" becomes one quote and a lone quote closes the value. Outside quotes, commas
// split values, only CR LF ends a row, and a bare LF or CR stays in the value. For example,
// "a","b""c" followed by CR LF gives the row {a, b"c}.
std::vector<std::vector<std::string>> ParseCsv(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c != '"') {
        value += c;
      } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
        value += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(value));
      value.clear();
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      row.push_back(std::move(value));
      value.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
    } else {
      value += c;
    }
  }
  // A last row without CR LF is still kept. A trailing CR LF adds no empty row.
  if (!row.empty() || !value.empty()) {
    row.push_back(std::move(value));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::vector<std::string>> FetchRunResult::Rows() const {
  return ParseCsv(csv);
}

std::vector<std::vector<std::string>> FetchRunResult::RowsUtf8() const {
  auto rows = Rows();
  for (auto& row : rows) {
    for (auto& value : row) value = ToUtf8(value);
  }
  return rows;
}

}  // namespace tovanel::testing
