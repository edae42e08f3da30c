// The commands of tovanel-cli. Each takes the parsed options and returns the exit code; each says
// what went wrong through PrintError (cli_host.h).
#pragma once

#include <filesystem>
#include <functional>

#include "cli/cli_options.h"
#include "compare/read_limits.h"
#include "fetch/data_folder.h"

namespace tovanel {

class Command {
 public:
  virtual ~Command() = default;
  virtual int Execute(const CliOptions& options) = 0;
};

// The fetch of the chain's stores into the output (fetch_command.cpp).
class FetchCommand final : public Command {
 public:
  int Execute(const CliOptions& options) override;
};

// --diff: two store lists compared without fetching (diff_command.cpp).
class DiffCommand final : public Command {
 public:
  int Execute(const CliOptions& options) override;
};

// --refresh-cities: the city table rebuilt from the MOS Burger site (refresh_command.cpp).
class RefreshCitiesCommand final : public Command {
 public:
  int Execute(const CliOptions& options) override;
};

// --help (help_command.cpp).
class HelpCommand final : public Command {
 public:
  int Execute(const CliOptions& options) override;
};

// --version (version_command.cpp).
class VersionCommand final : public Command {
 public:
  int Execute(const CliOptions& options) override;
};

// What the commands share (command.cpp).

// A reader of standard output that stops reading (`| head`) ends the program quietly, as the
// shell expects of a command in a pipe: by SIGPIPE, after the run has ended and cleaned up.
void EndQuietlyIfReaderGone(const std::filesystem::path& output);
// The limits of what a comparison reads, from the data folder's settings.
CompareLimits ComparisonLimits();
// Runs the work with the data folder beside the program held against other instances: not at
// all after a signal, nor while another instance holds it.
int WithDataFolderHeld(const std::function<int(const DataFolder&)>& work);

}  // namespace tovanel
