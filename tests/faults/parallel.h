// Runs the cases of a table on a few threads: most of a run is the program's pauses and waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace tovanel::testing {

inline void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& run,
                              unsigned threads = 4) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      for (std::size_t index = next++; index < count; index = next++) run(index);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace tovanel::testing
