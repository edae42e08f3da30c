// The command line of tovanel-cli.
#pragma once

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {

// Whether the progress line is drawn (--quiet hides it; the summary and errors stay).
enum class ProgressDisplay { Shown, Quiet };

// The output path that stands for standard output.
inline constexpr std::string_view kStandardOutput = "-";

struct CliOptions {
  enum class Command { Fetch, Diff, RefreshCities, Help, Version };
  Command command = Command::Fetch;
  // Fetch only.
  StoreChain chain = scMcDonalds;
  std::vector<int> prefectureIndexes;  // 0-based positions in the list, ascending, each once
  std::optional<std::filesystem::path> compare;  // --compare EARLIER: an existing file
  bool resume = false;  // --resume: continue the unfinished run of the same output
  std::optional<std::filesystem::path> failedList;  // --failed-list FILE
  // Fetch: the file written. Diff: the report. "-" (kStandardOutput): standard output.
  std::filesystem::path output;
  // Fetch and Diff. Without --format it follows the extension of output (OutputFormatForPath);
  // "-" is Utf8CsvText, the UTF-8 CSV as a pipe or a terminal reads text.
  OutputFormat format = OutputFormat::ShiftJisCsv;
  // Diff only: the two files compared, both existing.
  std::filesystem::path diffEarlier;
  std::filesystem::path diffNewer;
  // Every command.
  ProgressDisplay progress = ProgressDisplay::Shown;
};

struct CliParseResult {
  std::optional<CliOptions> options;
  std::string error;  // UTF-8 without the "tovanel-cli: " prefix, set when options is empty
};

// arguments[0] is the program; the rest as the user typed them.
CliParseResult ParseCliOptions(const QStringList& arguments);

// The help text (UTF-8): the forms, one line for each option, and the exit codes of
// ExitCodeTable().
std::string CliUsage();

}  // namespace tovanel
