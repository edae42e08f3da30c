// What the output formats share: the checked file, value cleaning and the coordinate columns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "fetch/store_chain.h"
#include "fetch/store_output.h"

namespace tovanel {

// A file written with one system call per row, each checked, so a full disk is found at the row
// that hits it. "-" is standard output, which stays open.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Result<void> Open(const std::filesystem::path& path);
  // Writes all bytes or fails; after the first failure nothing more is written. A regular file is
  // cut back to its last whole write, so it never ends in half a row.
  bool Write(std::string_view bytes);
  // Closes; a failed regular file with nothing written is removed.
  Result<void> Close();
  bool Failed() const { return failed_; }
  bool IsStandardOutput() const { return standardOutput_; }

 private:
  void Fail(int errorNumber);

  int fd_ = -1;
  bool standardOutput_ = false;
  bool regularFile_ = false;
  bool failed_ = false;
  std::filesystem::path path_;
  std::uintmax_t written_ = 0;
  Error error_;
};

// The message for a file that cannot be created or written (UTF-8).
Error OutputError(std::string_view what, const std::filesystem::path& path, int errorNumber);

// The value without NUL bytes, which break every reader of the file.
std::string WithoutNul(std::string_view value);

// Column indexes of latitude and longitude in the chain's header, if it has them.
struct CoordinateColumns {
  std::optional<std::size_t> latitude;
  std::optional<std::size_t> longitude;
};
CoordinateColumns CoordinateColumnsOf(StoreChain chain);

// A latitude or longitude value (Shift_JIS) as a number: the whole trimmed text a decimal number,
// finite and within ±limit (90 or 180).
std::optional<double> ParseCoordinate(std::string_view value, double limit);
inline constexpr double kLatitudeLimit = 90.0;
inline constexpr double kLongitudeLimit = 180.0;

// Each format's writer.
std::unique_ptr<StoreOutput> MakeCsvOutput(OutputFormat format);
std::unique_ptr<StoreOutput> MakeXlsxOutput(StoreChain chain);
std::unique_ptr<StoreOutput> MakeGeoJsonOutput(StoreChain chain);

}  // namespace tovanel
