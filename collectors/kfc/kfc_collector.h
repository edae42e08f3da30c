// KFC collector: the store-code list, then each store's page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "collectors/store_collector.h"

namespace tovanel::kfc {

class Collector final : public StoreCollector {
 public:
  // Downloads the store-code list and picks the codes of the prefecture's stores.
  StoreListing ListStores(WorkerThread& thread, const std::string& prefectureName) override;
  // CollectKfcStore for the store's code.
  void CollectStore(WorkerThread& thread, std::size_t index) override;

 private:
  std::vector<std::string> storeCodes_;
};

}  // namespace tovanel::kfc
