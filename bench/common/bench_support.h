// What the benchmark programs share: a count of the heap bytes in use and their peak, and the
// Python yardstick run on the same input.
//
// Include in exactly one file of a program: it replaces the global operator new and delete.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace tovanel::bench {

inline std::atomic<std::size_t> heapInUse{0};
inline std::atomic<std::size_t> heapPeak{0};

inline void* CountedAllocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t now = heapInUse += malloc_usable_size(block);
  std::size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return block;
}

inline void CountedFree(void* block) {
  if (block == nullptr) return;
  heapInUse -= malloc_usable_size(block);
  std::free(block);
}

// The peak of the heap bytes in use while body runs, above what was in use before it.
template <typename Body>
std::size_t PeakHeapOf(Body&& body) {
  const std::size_t before = heapInUse.load();
  heapPeak = before;
  body();
  return heapPeak.load() - before;
}

// The milliseconds that a yardstick script prints after "best of 10: ", or a negative value
// when it could not run.
inline double RunYardstick(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pclose(pipe) != 0) return -1;
  std::fputs(output.c_str(), stdout);
  const std::size_t at = output.rfind("best of 10: ");
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 12);
}

}  // namespace tovanel::bench

void* operator new(std::size_t size) {
  return tovanel::bench::CountedAllocate(size);
}
void* operator new[](std::size_t size) {
  return tovanel::bench::CountedAllocate(size);
}
void operator delete(void* block) noexcept {
  tovanel::bench::CountedFree(block);
}
void operator delete[](void* block) noexcept {
  tovanel::bench::CountedFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
  tovanel::bench::CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  tovanel::bench::CountedFree(block);
}
