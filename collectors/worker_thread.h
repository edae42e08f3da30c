// What a collector sees of the run: the worker thread of the fetch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/download.h"
#include "common/stop_requested.h"

namespace tovanel {

// Base addresses of the sites, without a trailing slash.
struct SiteAddresses {
  std::string mcdonalds = "https://map.mcdonalds.co.jp";
  std::string mosBurger = "https://www.mos.jp";
  std::string kfcSearch = "https://search.kfc.co.jp";
  std::string kfcList;  // no public default
};

// The worker thread as collectors use it. Everything runs on the worker.
class WorkerThread {
 public:
  virtual ~WorkerThread() = default;

  // The termination request: collectors poll it between stores, items and lines.
  virtual bool Terminated() const = 0;
  // Terminated() as the callback the text rules take.
  StopRequested StopRequest() const {
    return [this] { return Terminated(); };
  }
  // Hands over one store row (values in Shift_JIS, in column order). The run writes it once the
  // store is done; a row handed over after the termination request is dropped.
  virtual void WriteStoreRow(const std::vector<std::string>& values) = 0;
  // The fixed pause after a request.
  virtual void Pause(int milliseconds) = 0;
  // Downloads on the run's one connection per host, the run counting tries and answers.
  // Collectors judge the page by the file; the result is for the run's figures.
  virtual DownloadResult Download(const std::string& url, const std::filesystem::path& target,
                                  UserAgent agent) = 0;

  // A download that was answered but whose file is not whole (a data file cut short): the run
  // counts it as a failed download.
  virtual void NoteBrokenDownload(const std::string& url, const std::string& cause) = 0;

  virtual const SiteAddresses& Sites() const = 0;
  // db/tmp.dat: every page and list.
  virtual const std::filesystem::path& TempFile() const = 0;
  // db/tmp2.dat: the MOS Burger data file.
  virtual const std::filesystem::path& SecondTempFile() const = 0;
};

}  // namespace tovanel
