#include "cli/cli_host.h"

#include <unistd.h>

#include "common/text.h"

namespace tovanel {
namespace {

constexpr int kBarWidth = 20;

std::string Bar(int position, int total) {
  const int filled = total > 0 ? position * kBarWidth / total : 0;
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
         std::to_string(position) + "/" + std::to_string(total);
}

}  // namespace

StatusLine::StatusLine(std::FILE* stream)
    : stream_(stream), terminal_(isatty(fileno(stream)) == 1) {}

void StatusLine::Show(const std::string& lineUtf8) {
  if (terminal_) {
    std::fprintf(stream_, "\r%s\x1b[K", lineUtf8.c_str());
  } else if (lineUtf8 != lastPlainLine_) {
    std::fprintf(stream_, "%s\n", lineUtf8.c_str());
    lastPlainLine_ = lineUtf8;
  }
  std::fflush(stream_);
}

void StatusLine::Finish() {
  if (terminal_) std::fputs("\n", stream_);
  std::fflush(stream_);
}

void CliHost::BeginProgress(int prefectureTotal) {
  total_ = prefectureTotal;
  position_ = 0;
}

void CliHost::StepPrefectureProgress() {
  ++position_;
  Show("");
}

void CliHost::ReportStoreProgress(const std::string& statusText) {
  Show(ToUtf8(statusText));
}

void CliHost::Show(const std::string& statusUtf8) {
  line_.Show(Bar(position_, total_) + (statusUtf8.empty() ? "" : " " + statusUtf8));
}

}  // namespace tovanel
