// MOS Burger collector: the chain's one store data file, cut by prefecture.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/store_collector.h"

namespace tovanel::mos {

class Collector final : public StoreCollector {
 public:
  // Downloads the data file if the run has none yet and finds the prefecture's record starts.
  StoreListing ListStores(WorkerThread& thread, const std::string& prefectureName) override;
  // WriteMosStoreRow for the store's record, then the pause after a store.
  void CollectStore(WorkerThread& thread, std::size_t index) override;

 private:
  void DownloadDataFileIfMissing(WorkerThread& thread);

  // The data file of the run, cut once per download and read by every prefecture after it.
  std::optional<MosDataFile> cut_;
  std::vector<MosRecordStart> recordStarts_;
};

}  // namespace tovanel::mos
