// The fixed pause after every request goes through this seam so tests can record it.
#pragma once

#include <chrono>
#include <thread>

namespace tovanel {

class Pauser {
 public:
  virtual ~Pauser() = default;
  // Blocks the calling thread for the given time; never cut short.
  virtual void Pause(int milliseconds) = 0;
};

class SleepPauser final : public Pauser {
 public:
  void Pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace tovanel
