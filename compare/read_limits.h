// How much of a file the comparison reads and keeps: a file from anyone must not take the machine's
// memory. A file beyond a limit is refused with a message that names the file and the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ini_file.h"

namespace tovanel {

inline constexpr int kDefaultCompareMegabytes = 200;
// The sheet limits of the workbook format itself.
inline constexpr std::size_t kMaxSheetColumns = 16384;  // XFD
inline constexpr std::size_t kMaxSheetRows = 1048576;

struct CompareLimits {
  // A file's size, a workbook part once inflated, and the texts a file keeps, each at most this.
  std::uint64_t maxBytes = static_cast<std::uint64_t>(kDefaultCompareMegabytes) * 1024 * 1024;
  std::size_t maxCells = 10'000'000;
  // One line of a CSV file, and one value in it.
  std::size_t maxLineBytes = 1024 * 1024;
  std::size_t maxFieldBytes = 128 * 1024;

  // "200 MB" for messages.
  std::string MaxBytesText() const;
};

// [Compare] MaxMegabytes; a missing value, or one that is not a positive whole number, keeps the
// default.
CompareLimits ReadCompareLimits(const IniFile& ini);

}  // namespace tovanel
