// Progress of the batch command on standard error: a one-line bar on a terminal, plain lines
// otherwise; and the error lines, each with the program's name in front.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "common/display_width.h"
#include "fetch/fetch_worker.h"

namespace tovanel {

// "tovanel-cli: " in front of every line of message, each line ended with "\n".
std::string ErrorLines(std::string_view messageUtf8);
// The one way every command says what went wrong, and its summaries: the error lines on standard
// error, at once.
void PrintError(std::string_view messageUtf8);

// One status line: redrawn in place on a terminal and kept narrower than it, else written once
// per change. Quiet draws nothing.
class StatusLine {
 public:
  explicit StatusLine(std::FILE* stream, ProgressDisplay display = ProgressDisplay::Shown);
  void Show(const std::string& lineUtf8);
  // Ends the redrawn line, so later output starts on a line of its own.
  void Finish();

 private:
  int TerminalColumns() const;

  std::FILE* stream_;
  bool terminal_;
  bool quiet_;
  bool drawn_ = false;
  std::string lastPlainLine_;
};

class CliHost final : public FetchHost {
 public:
  explicit CliHost(std::FILE* stream, ProgressDisplay display = ProgressDisplay::Shown);

  // The callbacks run straight on the worker thread: nothing else draws on the terminal.
  void BeginProgress(int prefectureTotal) override;
  // Called as a prefecture starts: the one before it is then done.
  void StepPrefectureProgress() override;
  void ReportStoreProgress(const std::string& statusText) override;
  // On a terminal the line shows the time left of the whole run; plain lines come once per
  // prefecture, so that a log or a mail holds one line for each.
  void ReportStoreProgressAndTimeLeft(const std::string& statusText,
                                      std::optional<int> minutesLeft) override;
  void EndPrefectureProgress() override;
  void ReportRunProgress(int permille) override;
  void NotifyFetchEnded() override { line_.Finish(); }

 private:
  void Show(const std::string& statusUtf8);

  StatusLine line_;
  const bool terminal_;
  int total_ = 0;
  int done_ = 0;
  int permille_ = 0;
  std::string lastStatus_;  // shown again when its prefecture is done
};

// "[#####-----] done/total": the bar counts prefectures done, not the one running.
std::string PrefectureBar(int done, int total);
// The same bar filled to the share of the whole run (thousandths), with the prefectures done.
std::string RunBar(int permille, int done, int total);

}  // namespace tovanel
