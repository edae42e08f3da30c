// The city table refresh: T02_CITY rebuilt from the prefecture pages of the MOS Burger site.
// Runs on the caller's thread (the window's, or the batch command's).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/download.h"
#include "common/lines.h"
#include "common/pause.h"
#include "common/result.h"
#include "common/stop_requested.h"
#include "data/database.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {

struct CityOption {
  std::string cityId;    // Shift_JIS
  std::string cityName;  // Shift_JIS
};

// The options of the first city list (a select line with name="c") of a page, from the second
// line after the select line to the line that closes the select or a div.
std::vector<CityOption> ReadCityOptions(const PageLines& lines);

class CityRefreshHost {
 public:
  virtual ~CityRefreshHost() = default;
  virtual void BeginProgress(int maximum) = 0;
  // After each prefecture: position 1..47 and "都道府県 N件/47件 取得中..." (UTF-8).
  virtual void StepProgress(int position, const std::string& statusText) = 0;
};

struct CityRefreshFigures {
  CityRefreshOutcome outcome = CityRefreshOutcome::Complete;
  std::string site;               // the MOS Burger base address asked
  int prefecturesRead = 0;        // pages that gave at least one city
  int prefecturesFailed = 0;      // pages not downloaded, or without a city
  int prefecturesUnanswered = 0;  // of the failed: no answer from the site at all
  std::string firstFailureCause;  // why the first failed download failed (UTF-8)
  int citiesInserted = 0;
  int citiesRejected = 0;  // rows the database refused (skipped, the scan goes on)
  int retries = 0;         // pages asked again after a failure that may pass
  bool gaveUp = false;     // the site stopped answering and the refresh ended early
};

// How the refresh reaches the site: the download limits, second tries and the proxy.
struct CityRefreshNetwork {
  DownloadLimits limits;
  RetryPolicy retry;
  std::string proxy;  // empty: the environment's proxy variables
};

// In one transaction: empties T02_CITY, then for prefectures 1 to 47 downloads
// mosBaseUrl + "/shop/NN/" into tempFile (within the limits), pauses 300 ms and inserts one row per
// city option with bound values. Commits when at least one prefecture gave cities, else (or on a
// stop request, asked before each prefecture and after each pause) rolls back and keeps the old
// table. tempFile is removed at the end.
Result<CityRefreshFigures> RefreshCityTable(TDbConnection& connection,
                                            const std::string& mosBaseUrl,
                                            const std::filesystem::path& tempFile, Pauser& pauser,
                                            CityRefreshHost& host,
                                            const StopRequested& stopRequested,
                                            const CityRefreshNetwork& network = {});

// The closing message of a refresh (UTF-8), the same in the window and the batch command: one
// sentence for each outcome, with what was read. Its title is the window's: "Tovanel" when the
// new table was committed, else "Error".
OutcomeMessage CityRefreshMessage(const CityRefreshFigures& figures);

}  // namespace tovanel
