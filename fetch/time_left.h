// The time the stores still to fetch will take, in the current prefecture and, once told, in the
// prefectures after it, from the pauses the run has asked for per store so far. The pauses dominate
// a run, so they alone make the estimate.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

class TimeLeftEstimate {
 public:
  // A new prefecture: its stores are counted from zero.
  void BeginPrefecture();
  // A pause the run asked for. Only pauses taken while the prefecture's stores are being fetched
  // count; those after a list or a data file are once per prefecture or run.
  void NotePause(int milliseconds, bool fetchingStores);
  // The prefecture's stores done and expected, as the progress reports them.
  void NoteStores(int done, int expected);

  // The prefectures still to come after the current one, and the stores a prefecture has had on
  // average so far: with them the estimate covers the whole run.
  void NoteRestOfRun(int prefecturesAfterCurrent, double storesPerPrefecture);

  // The pause time of the stores still to fetch; none before the run's first store is done.
  std::optional<std::chrono::milliseconds> TimeLeft() const;
  // TimeLeft in whole minutes, rounded, at least 1; none when unknown or nothing is left.
  std::optional<int> MinutesLeft() const;

 private:
  long long storePauseMs_ = 0;    // pauses of the stores counted below
  long long pendingPauseMs_ = 0;  // pauses of the store in progress
  long long storesCounted_ = 0;
  int done_ = 0;
  int expected_ = 0;
  int prefecturesAfter_ = 0;
  double storesPerPrefecture_ = 0;
};

// "残り約N分" (UTF-8).
std::string TimeLeftText(int minutes);

// A store's status line with the estimate in place of the closing "取得中", so that it still fits
// the window: "… : 3/120件 残り約2分" (UTF-8).
std::string StatusWithTimeLeft(std::string_view statusText, int minutes);

}  // namespace tovanel
