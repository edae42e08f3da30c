// How a run ended, its figures, and the one text for each outcome that the window and the batch
// command both show.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {

enum class FetchOutcome {
  Complete,         // every announced store written, every download answered
  OtherInstance,    // another Tovanel runs on this data folder or for this user
  SettingError,     // a usage or setting error: nothing was started
  NoStores,         // the sites answered everything and listed no store
  SiteUnreachable,  // no row, and a download failed
  OutputFailed,     // the output could not be created or written
  Incomplete,       // rows written, but a download failed or stores are missing
  Interrupted,      // SIGINT, or cancelled in the window
  Terminated,       // SIGTERM, or the window was closed during the run
  HungUp,           // SIGHUP: the terminal or session went away
};

// The batch command's exit code of each outcome, with one line for --help and the README.
struct ExitCodeEntry {
  int code;
  FetchOutcome outcome;
  std::string_view meaning;  // UTF-8
};
std::span<const ExitCodeEntry> ExitCodeTable();
int ExitCodeFor(FetchOutcome outcome);

// The figures of one ticked prefecture.
struct PrefectureFigures {
  std::string name;  // UTF-8
  int storesExpected = 0;
  int rowsWritten = 0;
  int failedDownloads = 0;
  int failedStores = 0;
  bool done = false;  // the collector went through it to its end
  bool Complete() const {
    return done && failedDownloads == 0 && failedStores == 0 && rowsWritten >= storesExpected;
  }
};

// A store whose page (or station answer) failed after its tries, or held none of its data. Its
// row is still written, holding what the run knows of it.
struct FailedStore {
  std::string prefecture;  // UTF-8
  std::string code;        // UTF-8
  std::string address;     // the page that was asked for
  std::string cause;       // UTF-8
};

// The figures of a run, kept by the engine and shown at the end.
struct RunFigures {
  StoreChain chain = scMcDonalds;
  std::filesystem::path outputPath;
  OutputFormat outputFormat = OutputFormat::ShiftJisCsv;
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point ended;
  int rowsWritten = 0;
  int placeholderRows = 0;  // of the rows, those of failed stores: their code and address only
  int storesExpected = 0;
  int downloadsTried = 0;
  int downloadsUnanswered = 0;  // no connection, time-out, DNS, TLS, broken transfer
  int downloadsHttpError = 0;   // answered with a status of 400 or above
  int downloadsBroken = 0;      // answered, but the file was cut short
  int retries = 0;              // downloads asked again after a transient failure
  int storesResumed = 0;        // rows taken over from the unfinished run this one continues
  std::vector<FailedStore> failedStores;
  // The site that stopped answering, when the run gave up on it.
  std::string gaveUpOnSite;
  // Why the output could not be written (UTF-8), when it could not.
  std::string outputError;
  int prefecturesDone = 0;
  int prefecturesTicked = 0;
  std::vector<PrefectureFigures> prefectures;
  // The first failed download: the site's base address and the cause (UTF-8).
  std::string firstFailureSite;
  std::string firstFailureCause;

  int FailedDownloads() const { return downloadsUnanswered + downloadsHttpError + downloadsBroken; }
  int FailedStores() const { return static_cast<int>(failedStores.size()); }
  // Rows of stores read whole.
  int WholeRows() const { return rowsWritten - placeholderRows; }
  // Every store announced so far written whole, every page read.
  bool EveryAnnouncedStoreWhole() const {
    return FailedDownloads() == 0 && failedStores.empty() && rowsWritten >= storesExpected;
  }
  // The one meaning of a complete run: every prefecture gone through as well.
  bool Complete() const {
    return prefecturesDone >= prefecturesTicked && EveryAnnouncedStoreWhole();
  }
  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended - started);
  }
};

// Why the run was asked to stop before its end.
enum class StopReason {
  None,
  Cancel,  // Cancel in the window, SIGINT in the batch command
  Close,   // the window closes, SIGTERM in the batch command
  HangUp,  // SIGHUP in the batch command
};

// The outcome of a run stopped for the reason: Interrupted, Terminated or HungUp.
FetchOutcome OutcomeOfStop(StopReason stop);

// How a city table refresh (data/city_refresh.h) ended when the database itself worked; a
// database failure is an Error.
enum class CityRefreshOutcome {
  Complete,     // every prefecture page gave cities; the new table is committed
  Incomplete,   // some pages gave cities, the others failed; the new table is committed
  NothingRead,  // no page gave a city: rolled back, the old table is kept
  Stopped,      // a stop request: rolled back, the old table is kept
};

// A refresh's end as a run's, for the batch command's exit code: NothingRead is SiteUnreachable,
// Stopped the outcome of what stopped it.
FetchOutcome OutcomeOf(CityRefreshOutcome refresh, StopReason stop);

// The end of a run: its outcome and figures.
struct FetchReport {
  FetchOutcome outcome = FetchOutcome::NoStores;
  RunFigures figures;
};

// The outcome of a run that ended, from what stopped it and its figures.
FetchOutcome OutcomeOf(StopReason stop, bool outputFailed, const RunFigures& figures);

// "1,234件中 2件を書き込みました。取得できなかったページ: 3件" (UTF-8); the rows alone when the run
// is complete.
std::string FiguresLine(const RunFigures& figures);
// The message of an outcome that the window shows in a box and the batch command prints (UTF-8).
// Complete and Incomplete runs have none here: the window asks its own question after the
// figures line.
struct OutcomeMessage {
  std::string title;
  std::string text;
};
OutcomeMessage MessageFor(const FetchReport& report);
// One line for the end of every batch run: rows of expected, failed pages, output, time.
std::string SummaryLine(const FetchReport& report);
// The label of a failed store's row in a workbook's facts: the code, the page and the cause follow.
inline constexpr std::string_view kFailedStoreLabel = "取得できなかった店舗";

// The failed stores as rows (UTF-8) under their titles: 店舗コード, 都道府県, ページ, 原因.
std::vector<std::vector<std::string>> FailedStoreRows(const RunFigures& figures);

// Digits with a comma every three places.
std::string GroupedNumber(long long value);

}  // namespace tovanel
