// Progress of a batch fetch on standard error: a one-line bar on a terminal, plain lines otherwise.
#pragma once

#include <cstdio>
#include <string>

#include "fetch/unithread.h"

namespace tovanel {

class CliHost final : public FetchHost {
 public:
  explicit CliHost(std::FILE* stream);

  // The callbacks run straight on the worker thread: nothing else draws on the terminal.
  void BeginProgress(int prefectureTotal) override;
  void StepPrefectureProgress() override;
  void ReportStoreProgress(const std::string& statusText) override;
  void NotifyFetchEnded() override;

 private:
  void Show(const std::string& statusUtf8);

  std::FILE* stream_;
  bool terminal_;
  int total_ = 0;
  int position_ = 0;
  std::string lastPlainLine_;
};

}  // namespace tovanel
