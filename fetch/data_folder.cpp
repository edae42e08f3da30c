/*
 * Finds the executable's folder through /proc/self/exe.
 */
#include "fetch/data_folder.h"

#include <system_error>

namespace tovanel {

std::filesystem::path DataFolder::ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link is unreadable, the working directory is used instead, or an empty path if that
  // also fails.
  if (error) return std::filesystem::current_path(error);
  return executable.parent_path();
}

}  // namespace tovanel
