#include "common/lines.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tovanel {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == text.size()) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  // A folder opens as a stream but throws on the first read.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SplitLines(content);
}

std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::size_t size = static_cast<std::size_t>(in.gcount());
    // Two memchr scans beat find_first_of, which tests byte by byte.
    const void* cr = std::memchr(buffer, '\r', size);
    const void* lf = std::memchr(buffer, '\n', size);
    const char* end = buffer + size;
    if (cr != nullptr) end = static_cast<const char*>(cr);
    if (lf != nullptr && static_cast<const char*>(lf) < end) end = static_cast<const char*>(lf);
    line.append(buffer, static_cast<std::size_t>(end - buffer));
    if (end != buffer + size) break;
  }
  return line;
}

}  // namespace tovanel
