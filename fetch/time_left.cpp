/*
 * Estimates how long a run has left from the pause time spent per store. Within each prefecture,
 * pauses are collected while stores are fetched and are charged to stores when the done count
 * rises. storePauseMs_ and storesCounted_ are never reset by BeginPrefecture, so the average
 * covers the whole run.
 */
#include "fetch/time_left.h"

#include <algorithm>

namespace tovanel {

void TimeLeftEstimate::BeginPrefecture() {
  pendingPauseMs_ = 0;
  done_ = 0;
  expected_ = 0;
}

void TimeLeftEstimate::NotePause(int milliseconds, bool fetchingStores) {
  if (fetchingStores && milliseconds > 0) pendingPauseMs_ += milliseconds;
}

void TimeLeftEstimate::NoteStores(int done, int expected) {
  expected_ = std::max(expected, 0);
  // When the count does not rise, the expected count is still updated but the pauses stay pending.
  if (done <= done_) return;
  // The pauses since the last count belong to the stores just done.
  storePauseMs_ += pendingPauseMs_;
  storesCounted_ += done - done_;
  pendingPauseMs_ = 0;
  done_ = done;
}

void TimeLeftEstimate::NoteRestOfRun(int prefecturesAfterCurrent, double storesPerPrefecture) {
  prefecturesAfter_ = std::max(prefecturesAfterCurrent, 0);
  storesPerPrefecture_ = std::max(storesPerPrefecture, 0.0);
}

std::optional<std::chrono::milliseconds> TimeLeftEstimate::TimeLeft() const {
  if (storesCounted_ == 0) return std::nullopt;
  // For example, 30,000 ms over 10 stores, with 40 stores left here and 2 prefectures after at 100
  // each, gives 30,000 × 240 / 10 = 720,000 ms.
  const double left = std::max(expected_ - done_, 0) + prefecturesAfter_ * storesPerPrefecture_;
  return std::chrono::milliseconds(static_cast<long long>(
      static_cast<double>(storePauseMs_) * left / static_cast<double>(storesCounted_)));
}

std::optional<int> TimeLeftEstimate::MinutesLeft() const {
  const std::optional<std::chrono::milliseconds> left = TimeLeft();
  if (!left || left->count() <= 0) return std::nullopt;
  constexpr long long kMinuteMs = 60'000;
  // Rounds to the nearest minute, so 90,000 ms gives 2. Any positive time under 30,000 ms rounds
  // to 0 and is raised to 1.
  const long long minutes = (left->count() + kMinuteMs / 2) / kMinuteMs;
  return static_cast<int>(std::max(minutes, 1LL));
}

std::string TimeLeftText(int minutes) {
  return "残り約" + std::to_string(minutes) + "分";
}

std::string StatusWithTimeLeft(std::string_view statusText, int minutes) {
  constexpr std::string_view kFetching = " 取得中";
  // A trailing " 取得中" is removed, so the time left takes its place rather than following it.
  if (statusText.ends_with(kFetching)) statusText.remove_suffix(kFetching.size());
  return std::string(statusText) + " " + TimeLeftText(minutes);
}

}  // namespace tovanel
