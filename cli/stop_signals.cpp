#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>

namespace tovanel {
namespace {

std::atomic<FetchController*> gController{nullptr};
std::atomic<int> gStopSignal{0};

// Sets the termination request; a download or pause in progress is broken off.
void OnStopSignal(int signalNumber) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signalNumber);
  if (FetchController* controller = gController.load()) {
    controller->RequestStop(StopReasonFor(signalNumber));
  }
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A reader of standard output that goes away is a failed write, not the end of the program;
  // so is a write beyond the file size limit (ulimit -f).
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void InstallHangUpHandler() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
}

int StopSignal() {
  return gStopSignal.load();
}

StopReason StopReasonFor(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return StopReason::Close;
    case SIGHUP:
      return StopReason::HangUp;
    default:
      return StopReason::Cancel;
  }
}

FetchOutcome OutcomeOfSignal(int signalNumber) {
  return OutcomeOfStop(StopReasonFor(signalNumber));
}

int ExitCodeForSignal(int signalNumber) {
  return ExitCodeFor(OutcomeOfSignal(signalNumber));
}

StoppedBySignals::StoppedBySignals(FetchController& controller) {
  gController.store(&controller);
}

StoppedBySignals::~StoppedBySignals() {
  gController.store(nullptr);
}

}  // namespace tovanel
