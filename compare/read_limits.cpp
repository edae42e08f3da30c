/*
 * Turns the configured megabyte limit into CompareLimits and writes that byte limit for messages.
 */
#include "compare/read_limits.h"

namespace tovanel {

std::string CompareLimits::MaxBytesText() const {
  const std::uint64_t megabyte = 1024 * 1024;
  // Whole megabytes read as "200 MB"; 1536 KiB gives "1572864 バイト".
  if (maxBytes % megabyte == 0) return std::to_string(maxBytes / megabyte) + " MB";
  return std::to_string(maxBytes) + " バイト";
}

CompareLimits ReadCompareLimits(const IniFile& ini) {
  CompareLimits limits;
  if (const int megabytes = ini.ReadInteger("Compare", "MaxMegabytes", 0); megabytes > 0)
    limits.maxBytes = static_cast<std::uint64_t>(megabytes) * 1024 * 1024;
  return limits;
}

}  // namespace tovanel
