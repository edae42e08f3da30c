// The collector of one chain for one run: the worker walks the stores, the chain knows them.
#pragma once

#include <cstddef>
#include <string>

#include "collectors/worker_thread.h"

namespace tovanel {

// What listing a prefecture's stores found.
struct StoreListing {
  // The count shown in the progress and kept in the run's figures: the number the site announces,
  // or the length of the list where it announces none. The worker collects nothing when it is 0.
  int storesExpected = 0;
  // Stores that CollectStore can be asked for, by index 0 to storesListed - 1, in site order. The
  // worker stops at storesExpected even when more are listed.
  std::size_t storesListed = 0;
};

// One chain's two steps. The worker makes one object per run, calls ListStores once per
// prefecture and then CollectStore for each store in turn, counting and reporting after each.
// What the chain keeps between prefectures (the MOS Burger cut) is a member and goes with the run.
class StoreCollector {
 public:
  virtual ~StoreCollector() = default;
  // Requests what lists the stores of the prefecture (Shift_JIS name, e.g. "東京都") and keeps
  // the list until the next call.
  virtual StoreListing ListStores(WorkerThread& thread, const std::string& prefectureName) = 0;
  // Collects the store at index of the last listing and writes its row, with its own pauses.
  virtual void CollectStore(WorkerThread& thread, std::size_t index) = 0;
};

}  // namespace tovanel
