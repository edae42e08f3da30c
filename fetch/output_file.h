// A file that Tovanel writes: built in a temporary file beside its target and moved into place
// only when it is whole, so a failed, cancelled or killed run never leaves a broken or empty file
// where a good one was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovanel {

// The output path that stands for standard output (CSV and GeoJSON only).
inline constexpr std::string_view kStandardOutputPath = "-";

// "<name>.tovanel-tmp" beside target: where target is written until it is whole. A file of that
// name is a leftover of a run that did not end, and is removed by the next run to the target.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// The message for a file that cannot be created or written (UTF-8), naming the file and the
// system's cause.
Error OutputError(std::string_view what, const std::filesystem::path& path, int errorNumber);

// Written with one system call per row, each checked, so a full disk is found at the row that hits
// it. kStandardOutputPath is standard output, which is written straight and stays open.
class OutputFile {
 public:
  OutputFile() = default;
  // Drops the temporary file unless Commit has moved it into place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file beside path (a leftover one is removed first); the file at path is
  // not touched yet.
  Result<void> Open(const std::filesystem::path& path);
  // Writes all bytes or fails; after the first failure nothing more is written.
  bool Write(std::string_view bytes);
  // Gives up the descriptor but keeps the temporary file, for a library that writes it by name.
  void HandOver();
  // Flushes the temporary file to the disk and moves it over the target.
  Result<void> Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Discard();

  bool Failed() const { return failed_; }
  bool IsStandardOutput() const { return standardOutput_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  // Fails with error (for a writer that finds its own failures); the first error stays.
  void FailWith(Error error);

 private:
  void Fail(int errorNumber);
  void CloseDescriptor();

  int fd_ = -1;
  bool standardOutput_ = false;
  bool failed_ = false;
  bool pending_ = false;  // a temporary file exists that is not yet in place
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  Error error_;
};

// Writes bytes as the whole file at path through a temporary file ("-": standard output).
Result<void> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tovanel
