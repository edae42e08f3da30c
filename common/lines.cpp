#include "common/lines.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/text.h"

namespace tovanel {

std::optional<std::string_view> LineReader::Next() {
  const std::size_t size = text_.size();
  if (pos_ >= size) return std::nullopt;
  std::size_t end = pos_;
  while (end < size && text_[end] != '\r' && text_[end] != '\n') ++end;
  const std::string_view line = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  if (end < size && text_[end] == '\r' && pos_ < size && text_[pos_] == '\n') ++pos_;
  return line;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  LineReader reader(text);
  while (const std::optional<std::string_view> line = reader.Next()) lines.emplace_back(*line);
  return lines;
}

std::string ReadPage(const std::filesystem::path& path) {
  // A folder opens as a stream but throws on the first read.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string content;
  std::error_code error;
  const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
  if (!error) {
    // Read in one go into a buffer of the right size rather than growing one.
    content.resize(static_cast<std::size_t>(fileSize));
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
  } else {
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return content;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::string content = ReadPage(path);
  // A file of one line (a data page) keeps its bytes instead of holding a second copy.
  const std::string_view text = content;
  const std::string_view tail = text.ends_with("\r\n") ? "\r\n"
                                : text.ends_with('\n') || text.ends_with('\r')
                                    ? text.substr(text.size() - 1)
                                    : "";
  const std::size_t end = text.size() - tail.size();
  const bool oneLine =
      end > 0 && text.substr(0, end).find_first_of("\r\n") == std::string_view::npos;
  if (!oneLine) return SplitLines(content);
  content.resize(end);
  std::vector<std::string> lines;
  lines.push_back(std::move(content));
  return lines;
}

PageLines::PageLines(std::string text) : text_(std::move(text)) {
  // Counted first, so that the index is allocated once at its size.
  for (LineReader counter(text_); counter.Next();) ++count_;
  starts_.reserve((count_ + kStride - 1) / kStride);
  count_ = 0;
  LineReader reader(text_);
  while (true) {
    const std::size_t start = reader.Position();
    if (!reader.Next()) break;
    if (count_ % kStride == 0) starts_.push_back(start);
    ++count_;
  }
}

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

PageLines::PageLines(const std::vector<std::string>& lines) : PageLines(Joined(lines)) {}

std::string_view PageLines::operator[](std::size_t index) const {
  LineReader reader(text_, starts_[index / kStride]);
  for (std::size_t skip = index % kStride; skip > 0; --skip) reader.Next();
  return *reader.Next();
}

PageLines ReadPageLines(const std::filesystem::path& path) {
  return PageLines(ReadPage(path));
}

std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Room for the whole file up front: growing by doubling would hold two copies of a long line.
  std::error_code error;
  const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
  if (!error && in) line.reserve(static_cast<std::size_t>(fileSize));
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
  if (line.capacity() > 2 * line.size() + 65536) line.shrink_to_fit();
  return line;
}

std::string ReadConvertedFirstLine(const std::filesystem::path& path) {
  const std::string line = ReadFirstLine(path);
  return FromUtf8(TrimmedView(line));
}

}  // namespace tovanel
