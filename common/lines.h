// Reading a downloaded page back as lines.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel {

// Lines of a text split at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// The file's lines, or no lines when it does not exist, is a folder or cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// Only the first line of the file (empty when there is none), read without loading the rest.
std::string ReadFirstLine(const std::filesystem::path& path);

// The first line trimmed and converted from UTF-8 (FromUtf8): the one-line data files. The raw
// line is gone before the result is returned, so a long line costs at most twice its size.
std::string ReadConvertedFirstLine(const std::filesystem::path& path);

}  // namespace tovanel
