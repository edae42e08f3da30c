// The fixed pause after every request goes through this seam so tests can record it.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace tovanel {

class Pauser {
 public:
  virtual ~Pauser() = default;
  // Blocks the calling thread for the given time; never cut short.
  virtual void Pause(int milliseconds) = 0;
  // The same, but ends early once stopRequested answers true (asked a few times a second).
  virtual void PauseUnlessStopped(int milliseconds, const std::function<bool()>& stopRequested) {
    (void)stopRequested;
    Pause(milliseconds);
  }
};

class SleepPauser final : public Pauser {
 public:
  void Pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  void PauseUnlessStopped(int milliseconds, const std::function<bool()>& stopRequested) override {
    constexpr int kSlice = 50;
    for (int left = milliseconds; left > 0 && !(stopRequested && stopRequested()); left -= kSlice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSlice)));
    }
  }
};

}  // namespace tovanel
