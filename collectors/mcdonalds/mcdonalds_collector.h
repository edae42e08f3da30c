// McDonald's collector: the store list, then each store's page and nearest stations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "collectors/store_collector.h"

namespace tovanel::mcdonalds {

class Collector final : public StoreCollector {
 public:
  // The prefecture's list page: the count it announces and the codes of its store links.
  StoreListing ListStores(WorkerThread& thread, const std::string& prefectureName) override;
  // CollectMcDonaldsStore for the store's code.
  void CollectStore(WorkerThread& thread, std::size_t index) override;

 private:
  std::vector<std::string> storeCodes_;
};

}  // namespace tovanel::mcdonalds
