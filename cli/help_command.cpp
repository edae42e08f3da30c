/*
 * Prints the usage text to standard output and exits with 0.
 */
#include <cstdio>

#include "cli/command.h"

namespace tovanel {

int HelpCommand::Execute(const CliOptions& /*options*/) {
  std::fputs(CliUsage().c_str(), stdout);
  return 0;
}

}  // namespace tovanel
