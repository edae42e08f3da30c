/*
 * Prints the program name and build version, then returns 0.
 */
#include <cstdio>

#include "cli/command.h"

namespace tovanel {

int VersionCommand::Execute(const CliOptions& /*options*/) {
  std::printf("tovanel-cli %s\n", TOVANEL_VERSION);
  return 0;
}

}  // namespace tovanel
