// A small INI file: section and key names match regardless of ASCII case, values are trimmed, and
// every other line survives a save as it was, so a file edited by hand keeps its comments. A UTF-8
// byte order mark (as some editors write) is no part of the first line, and a save keeps it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovanel {

class IniFile {
 public:
  // The file's content; a missing file gives an empty one (every key at its default). A folder
  // or a file that cannot be read is an error that says which.
  static Result<IniFile> Open(const std::filesystem::path& path);
  // As Open, but a folder or an unreadable file gives an empty one too.
  static IniFile Load(const std::filesystem::path& path);
  static IniFile Parse(std::string_view content);

  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // A value that is not a whole decimal integer gives fallback.
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;

  // Sets the key, adding the section and key where they are missing.
  void Write(std::string_view section, std::string_view key, std::string_view value);

  std::string Serialize() const;
  // Writes through a temporary file and a rename, so a failed save never leaves half a file. The
  // error says which step failed and why.
  Result<void> Save(const std::filesystem::path& path) const;

 private:
  std::vector<std::string> lines_;
  bool byteOrderMark_ = false;
};

}  // namespace tovanel
