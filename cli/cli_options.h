// The command line of tovanel-cli.
#pragma once

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fetch/store_chain.h"

namespace tovanel {

struct CliOptions {
  enum class Command { Fetch, RefreshCities, Help, Version };
  Command command = Command::Fetch;
  StoreChain chain = scMcDonalds;
  std::vector<int> prefectureIndexes;  // 0-based positions in the list, ascending, each once
  std::filesystem::path output;
};

struct CliParseResult {
  std::optional<CliOptions> options;
  std::string error;  // UTF-8, set when options is empty
};

CliParseResult ParseCliOptions(const QStringList& arguments);

// The help text (UTF-8).
std::string CliUsage();

}  // namespace tovanel
