// Records the pauses a run asks for instead of sleeping.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "common/pause.h"

namespace tovanel::testing {

class RecordingPauser final : public Pauser {
 public:
  // Called after each recorded pause with its 0-based index, on the pausing thread.
  std::function<void(int index)> onPause;

  void Pause(int milliseconds) override {
    int index = 0;
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(milliseconds);
      index = static_cast<int>(pauses_.size()) - 1;
    }
    if (onPause) onPause(index);
  }
  std::vector<int> Pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> pauses_;
};

}  // namespace tovanel::testing
