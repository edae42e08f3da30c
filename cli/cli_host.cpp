/*
 * Formats the command-line output: error messages with a prefix on every line, a 20-cell progress
 * bar, and a status line that is redrawn in place on a terminal and otherwise printed as a new
 * line only when its text changes. CliHost keeps the prefecture counts and a permille value,
 * stores the latest status text converted to UTF-8, and redraws bar plus status through its
 * StatusLine. BeginProgress resets the counts before a run. Store reports redraw only when the
 * stream is a terminal, while ending a prefecture always redraws.
 */
#include "cli/cli_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "fetch/time_left.h"

namespace tovanel {
namespace {

constexpr int kBarWidth = 20;
constexpr int kPermille = 1000;
constexpr int kFallbackColumns = 80;

}  // namespace

// Prefixes each line. A final newline adds no empty line, but empty lines inside are kept.
// "a\nb\n" yields two lines, and an empty message yields one line holding only the prefix.
std::string ErrorLines(std::string_view messageUtf8) {
  std::string lines;
  std::size_t start = 0;
  while (start <= messageUtf8.size()) {
    const std::size_t end = messageUtf8.find('\n', start);
    const std::string_view line =
        messageUtf8.substr(start, end == std::string_view::npos ? end : end - start);
    lines += "tovanel-cli: ";
    lines += line;
    lines += '\n';
    // With "a\nb\n" of size 4, the second newline sits at index 3, so end + 1 == 4 stops the loop
    // before an empty line is added.
    if (end == std::string_view::npos || end + 1 == messageUtf8.size()) break;
    start = end + 1;
  }
  return lines;
}

void PrintError(std::string_view messageUtf8) {
  std::fputs(ErrorLines(messageUtf8).c_str(), stderr);
  std::fflush(stderr);
}

std::string PrefectureBar(int done, int total) {
  // Gives permille 0 when total is zero or negative; 3 of 47 gives 3000 / 47 = 63.
  return RunBar(total > 0 ? done * kPermille / total : 0, done, total);
}

std::string RunBar(int permille, int done, int total) {
  // 63 permille fills 63 * 20 / 1000 = 1 cell and 1000 fills all 20. The clamp limits values
  // outside 0..1000 to the bar.
  const int filled = std::clamp(permille * kBarWidth / kPermille, 0, kBarWidth);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] " +
         std::to_string(done) + "/" + std::to_string(total);
}

// The terminal check is made once here, so redirecting the stream later does not change the mode.
StatusLine::StatusLine(std::FILE* stream, ProgressDisplay display)
    : stream_(stream),
      terminal_(isatty(fileno(stream)) == 1),
      quiet_(display == ProgressDisplay::Quiet) {}

// Asked at every redraw, so a resized window gets lines of its new width.
int StatusLine::TerminalColumns() const {
  winsize size = {};
  // ioctl fails when the stream is not a terminal. A COLUMNS value that is not a positive number
  // is ignored, and the fallback is 80.
  if (ioctl(fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return kFallbackColumns;
}

void StatusLine::Show(const std::string& lineUtf8) {
  if (quiet_) return;
  if (terminal_) {
    // One column short of the edge: a line that fills the last column wraps on some terminals,
    // and "\r" then returns only to the wrapped part, leaving a stale line behind.
    const std::string fitted = FitToColumns(lineUtf8, TerminalColumns() - 1);
    // "\r" returns to the line start and "\x1b[K" clears what follows, so a shorter line leaves no
    // old characters behind.
    std::fprintf(stream_, "\r%s\x1b[K", fitted.c_str());
    drawn_ = true;
  } else if (lineUtf8 != lastPlainLine_) {
    std::fprintf(stream_, "%s\n", lineUtf8.c_str());
    lastPlainLine_ = lineUtf8;
  }
  std::fflush(stream_);
}

void StatusLine::Finish() {
  // A newline is written only after an in-place line, so the next output begins on a fresh line.
  if (terminal_ && drawn_) std::fputs("\n", stream_);
  drawn_ = false;
  std::fflush(stream_);
}

CliHost::CliHost(std::FILE* stream, ProgressDisplay display)
    : line_(stream, display), terminal_(isatty(fileno(stream)) == 1) {}

void CliHost::BeginProgress(int prefectureTotal) {
  total_ = prefectureTotal;
  done_ = 0;
  permille_ = 0;
}

void CliHost::StepPrefectureProgress() {
  // Redraws the bar with no status text, while lastStatus_ is kept for the next
  // EndPrefectureProgress.
  if (terminal_) Show("");
}

// A prefecture counts once it has been gone through, so the bar reaches its end with the last.
void CliHost::EndPrefectureProgress() {
  ++done_;
  // std::max keeps a higher value from ReportRunProgress; 2 of 4 prefectures gives at least 500.
  if (total_ > 0) permille_ = std::max(permille_, done_ * kPermille / total_);
  // This redraw is made even off a terminal, where StatusLine prints it only if the text changed.
  Show(lastStatus_);
}

void CliHost::ReportRunProgress(int permille) {
  // Stored as given, without clamping; RunBar clamps the filled cells.
  permille_ = permille;
}

void CliHost::ReportStoreProgress(const std::string& statusText) {
  ReportStoreProgressAndTimeLeft(statusText, std::nullopt);
}

void CliHost::ReportStoreProgressAndTimeLeft(const std::string& statusText,
                                             std::optional<int> minutesLeft) {
  const std::string utf8 = ToUtf8(statusText);
  // The status text is converted to UTF-8 before any time left is added.
  lastStatus_ = minutesLeft ? StatusWithTimeLeft(utf8, *minutesLeft) : utf8;
  if (terminal_) Show(lastStatus_);
}

void CliHost::Show(const std::string& statusUtf8) {
  // A space separates the bar from the status only when the status is not empty.
  line_.Show(RunBar(permille_, done_, total_) + (statusUtf8.empty() ? "" : " " + statusUtf8));
}

}  // namespace tovanel
