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

CliHost::CliHost(std::FILE* stream) : stream_(stream), terminal_(isatty(fileno(stream)) == 1) {}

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

void CliHost::NotifyFetchEnded() {
  if (terminal_) std::fputs("\n", stream_);
  std::fflush(stream_);
}

void CliHost::Show(const std::string& statusUtf8) {
  const std::string line = Bar(position_, total_) + (statusUtf8.empty() ? "" : " " + statusUtf8);
  if (terminal_) {
    std::fprintf(stream_, "\r%s\x1b[K", line.c_str());
  } else if (line != lastPlainLine_) {
    std::fprintf(stream_, "%s\n", line.c_str());
    lastPlainLine_ = line;
  }
  std::fflush(stream_);
}

}  // namespace tovanel
