// SIGINT, SIGTERM and SIGHUP as the batch command's stop requests: the first signal is kept, and
// a fetch that runs is asked to stop at once.
#pragma once

#include "fetch/fetch_controller.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {

// All three signals, and SIGPIPE and SIGXFSZ ignored: a failed write is an error, not the end.
void InstallStopHandlers();
// SIGHUP too (a comparison has no run to stop: a hang-up ends it like the other two signals).
void InstallHangUpHandler();

// The signal that asked the command to stop; 0 while none did.
int StopSignal();
StopReason StopReasonFor(int signalNumber);
FetchOutcome OutcomeOfSignal(int signalNumber);
int ExitCodeForSignal(int signalNumber);

// While it lives, a signal asks the controller's run to stop.
class StoppedBySignals {
 public:
  explicit StoppedBySignals(FetchController& controller);
  ~StoppedBySignals();
  StoppedBySignals(const StoppedBySignals&) = delete;
  StoppedBySignals& operator=(const StoppedBySignals&) = delete;
};

}  // namespace tovanel
