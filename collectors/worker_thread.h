// What a collector sees of the run: the worker thread of the fetch.
#pragma once

#include <any>
#include <filesystem>
#include <string>
#include <vector>

#include "common/download.h"

namespace tovanel {

// Base addresses of the sites, without a trailing slash.
struct SiteAddresses {
  std::string mcdonalds = "https://map.mcdonalds.co.jp";
  std::string mosBurger = "https://www.mos.jp";
  std::string kfcSearch = "https://search.kfc.co.jp";
  std::string kfcList;  // no public default
};

// The worker thread as collectors use it. Everything runs on the worker; ReportStoreProgress
// waits until the window has shown the text.
class WorkerThread {
 public:
  virtual ~WorkerThread() = default;

  // The termination request: collectors poll it between prefectures, stores, items and lines.
  virtual bool Terminated() const = 0;
  // Shows "<status text> : <storesDone>/<storesExpected>件 取得中".
  virtual void ReportStoreProgress() = 0;
  // Appends one store row (values in Shift_JIS, in column order) and sets FetchResult to 1.
  virtual void WriteStoreRow(const std::vector<std::string>& values) = 0;
  // The fixed pause after a request.
  virtual void Pause(int milliseconds) = 0;
  // Downloads on the run's one connection per host, the run counting tries and answers.
  // Collectors judge the page by the file; the result is for the run's figures.
  virtual DownloadResult Download(const std::string& url, const std::filesystem::path& target,
                                  UserAgent agent) = 0;

  virtual const SiteAddresses& Sites() const = 0;
  // db/tmp.dat: every page and list.
  virtual const std::filesystem::path& TempFile() const = 0;
  // db/tmp2.dat: the MOS Burger data file.
  virtual const std::filesystem::path& SecondTempFile() const = 0;

  // Stores that the collector expects for the current prefecture, and those handled so far.
  int storesExpected = 0;
  int storesDone = 0;
  // What a collector keeps for the length of one run (the cut MOS Burger data file); it goes
  // with the run.
  std::any collectorState;
};

}  // namespace tovanel
