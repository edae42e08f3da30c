// W7taskbar: fetch progress on the program's launcher button, sent as the freedesktop
// launcher-entry signal com.canonical.Unity.LauncherEntry.Update for
// application://tovanel.desktop on the session bus. Docks that show launcher progress pick it up.
#pragma once

#include <cstdint>
#include <optional>

namespace tovanel {

// The program clears the progress at the end of a fetch; setting a value shows it again.
enum TTaskBarProgressState {
  tbpsNone,    // no progress shown
  tbpsNormal,  // progress shown, as after SetTaskbarProgressValue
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

}  // namespace tovanel
