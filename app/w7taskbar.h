// W7taskbar: fetch progress on the program's launcher button, sent as the freedesktop
// launcher-entry signal com.canonical.Unity.LauncherEntry.Update for
// application://tovanel.desktop on the session bus. Docks that show launcher progress pick it up.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tovanel {

enum TTaskBarProgressState {
  tbpsNone,           // no progress shown
  tbpsIndeterminate,  // the signal has no such state: shown as progress
  tbpsNormal,
  tbpsError,  // shown as progress with the button asking for attention
  tbpsPaused,
};

// The launcher entry the signal names.
inline constexpr const char* kLauncherAppUri = "application://tovanel.desktop";

// True when the session bus answers; the answer is kept for the rest of the process.
bool InitializeTaskbarAPI();
// Each of these returns false at once when InitializeTaskbarAPI has not succeeded, else whether
// the signal was sent.
bool SetTaskbarProgressState(TTaskBarProgressState state);
bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total);
// A number on the launcher button (the minutes a fetch has left); none hides it.
bool SetTaskbarCount(std::optional<int> count);
// The launcher entry has no overlay icon: always false.
bool SetTaskbarOverlayIcon(std::uint32_t icon, const QString& description);

}  // namespace tovanel
