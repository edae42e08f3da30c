// Runs a real fetch (TMyThread) the way the batch command does, with the callbacks recorded and
// the pauses recorded instead of slept.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "collectors/store_collector.h"
#include "collectors/worker_thread.h"
#include "fetch/engine_settings.h"
#include "fetch/fetch_worker.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {
class TMyThread;
}

namespace tovanel::testing {

// A collector made of two functions, standing for a chain in the engine's tests. The worker
// walks the stores exactly as it does for a chain.
struct CollectorSteps {
  std::function<StoreListing(WorkerThread& thread, const std::string& prefectureName)> listStores;
  std::function<void(WorkerThread& thread, std::size_t index)> collectStore;
};

struct FetchRunOptions {
  StoreChain chain = scMcDonalds;
  std::vector<std::string> prefectures;  // UTF-8 names as listed, e.g. "東京都"
  SiteAddresses sites;
  // Called after each pause with its index; may call thread.Terminate() to cancel mid-run.
  std::function<void(TMyThread& thread, int pauseIndex)> onPause;
  // Replaces the chain's collector when listStores is set.
  CollectorSteps collector;
  // Output path; empty: a file in the run's temporary folder.
  std::string outputPath;
  OutputFormat format = OutputFormat::ShiftJisCsv;
  // The program folder of the run; empty: a fresh temporary folder.
  std::filesystem::path folder;
  // No second try unless a test asks for one, so pauses stay the collectors' own.
  RetryPolicy retry{0, 5};
  ResumeMode resume = ResumeMode::StartAfresh;
  // Leave a file of this content in db/tmp.dat and db/tmp2.dat before the run, if set.
  std::string staleTempContent;
};

struct FetchRunResult {
  std::string csv;                       // bytes of the output file
  std::vector<int> pauses;               // milliseconds, in order
  std::vector<std::string> statusTexts;  // ReportStoreProgress texts in UTF-8
  std::vector<std::string> events;       // "begin:N", "step", "store", "end" in call order
  FetchOutcome outcome = FetchOutcome::NoStores;
  int rowsWritten = 0;
  bool tempFilesLeft = false;

  // The CSV lines split at CR LF and their quoted values (Shift_JIS), header included.
  std::vector<std::vector<std::string>> Rows() const;
  // The same values converted to UTF-8, for readable expectations.
  std::vector<std::vector<std::string>> RowsUtf8() const;
};

FetchRunResult RunFetchForTest(const FetchRunOptions& options);

// Splits CSV bytes written by the engine (every value quoted, "" for a quote, CR LF lines).
std::vector<std::vector<std::string>> ParseCsv(const std::string& bytes);

}  // namespace tovanel::testing
