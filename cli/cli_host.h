// Progress of the batch command on standard error: a one-line bar on a terminal, plain lines
// otherwise.
#pragma once

#include <cstdio>
#include <string>

#include "fetch/unithread.h"

namespace tovanel {

// One status line: redrawn in place on a terminal, else written once per change.
class StatusLine {
 public:
  explicit StatusLine(std::FILE* stream);
  void Show(const std::string& lineUtf8);
  // Ends the redrawn line, so later output starts on a line of its own.
  void Finish();

 private:
  std::FILE* stream_;
  bool terminal_;
  std::string lastPlainLine_;
};

class CliHost final : public FetchHost {
 public:
  explicit CliHost(std::FILE* stream) : line_(stream) {}

  // The callbacks run straight on the worker thread: nothing else draws on the terminal.
  void BeginProgress(int prefectureTotal) override;
  void StepPrefectureProgress() override;
  void ReportStoreProgress(const std::string& statusText) override;
  void NotifyFetchEnded() override { line_.Finish(); }

 private:
  void Show(const std::string& statusUtf8);

  StatusLine line_;
  int total_ = 0;
  int position_ = 0;
};

}  // namespace tovanel
