// Reading a downloaded page back as lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel {

// Lines of a text split at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// The lines of a text one at a time, cut as SplitLines cuts them, without storing them: a page of
// millions of short lines costs nothing per line.
class LineReader {
 public:
  // From the beginning of the text, or from a Position() of a reader on the same text.
  explicit LineReader(std::string_view text, std::size_t from = 0) : text_(text), pos_(from) {}
  // The next line (a view into the text), or nothing after the last one.
  std::optional<std::string_view> Next();
  // Where the next line begins.
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The file's bytes, or none when it does not exist, is a folder or cannot be read.
std::string ReadPage(const std::filesystem::path& path);

// A page's lines by number (cut as SplitLines cuts them) without a string per line: the page's
// bytes and where every kStride-th line begins, so that a page of millions of empty lines stays
// within twice its size. Reading lines in order, or a few ahead, is cheap.
class PageLines {
 public:
  static constexpr std::size_t kStride = 8;

  PageLines() = default;
  explicit PageLines(std::string text);
  // Lines given one by one (a test's page); none may hold a line break.
  PageLines(const std::vector<std::string>& lines);  // NOLINT: a vector of lines is lines

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The line at index (< size()), a view into the page.
  std::string_view operator[](std::size_t index) const;

  class Iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(std::string_view text) : reader_(text) { ++*this; }
    std::string_view operator*() const { return *line_; }
    Iterator& operator++() {
      line_ = reader_.Next();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const Iterator& other) const { return !line_ && !other.line_; }

   private:
    LineReader reader_{std::string_view()};
    std::optional<std::string_view> line_;
  };
  Iterator begin() const { return Iterator(text_); }
  Iterator end() const { return Iterator(); }

 private:
  std::string text_;
  std::vector<std::size_t> starts_;  // of the lines 0, kStride, 2 * kStride, ...
  std::size_t count_ = 0;
};

// The file's lines as PageLines: no lines when it does not exist, is a folder or cannot be read.
PageLines ReadPageLines(const std::filesystem::path& path);

// The file's lines, or no lines when it does not exist, is a folder or cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// Only the first line of the file (empty when there is none), read without loading the rest.
std::string ReadFirstLine(const std::filesystem::path& path);

// The first line trimmed and converted from UTF-8 (FromUtf8): the one-line data files. The raw
// line is gone before the result is returned, so a long line costs at most twice its size.
std::string ReadConvertedFirstLine(const std::filesystem::path& path);

}  // namespace tovanel
