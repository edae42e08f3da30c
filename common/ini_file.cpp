/*
 * Keeps an INI file as its raw lines and answers each read or write by scanning them, so lines it
 * does not touch are written back unchanged. Parse strips a byte order mark and splits the lines.
 * The Read family walks the lines while tracking the current section, and Write edits or inserts a
 * single line. Save writes the rejoined lines to a sibling file and renames that file over the
 * target.
 */
#include "common/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/file_kind.h"
#include "common/lines.h"
#include "common/posix_files.h"
#include "common/text.h"

namespace tovanel {
namespace {

// Folds only ASCII letters, so "Window" equals "WINDOW"; bytes of 0x80 and above must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(std::string_view line) {
  const std::string trimmed = TrimBlanks(line);
  // Text after the first ']' is ignored, so "[Main] ; note" names "Main", and "[]" names the empty
  // section.
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  const std::size_t close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return TrimBlanks(std::string_view(trimmed).substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for comments and other lines.
std::optional<std::string> KeyOf(std::string_view line) {
  const std::string trimmed = TrimBlanks(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return TrimBlanks(std::string_view(trimmed).substr(0, equals));
}

// Expects a line that KeyOf accepted, so an '=' exists. Splitting at the first '=' keeps any later
// ones in the value: "a=b=c" gives "b=c".
std::string ValueOf(std::string_view line) {
  return TrimBlanks(line.substr(line.find('=') + 1));
}

// "設定ファイル" + what + "（cause）".
Error SaveError(const std::string& what, int errorNumber) {
  return Error{"設定ファイル" + what + "（" + FileErrorCause(errorNumber) + "）。"};
}

}  // namespace

Result<IniFile> IniFile::Open(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return IniFile{};
  if (std::filesystem::is_directory(status)) {
    return Error{"設定ファイル " + path.string() + " がフォルダのため読めません。"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Error{"設定ファイル " + path.string() + " を読めません。アクセス権を確認してください。"};
  }
  // read() turns a failed read into badbit; a stream iterator would throw instead.
  std::string content;
  char buffer[65536];
  // The last partial chunk fails the read but still has a nonzero gcount, so it is appended; the
  // next call reads nothing and ends the loop. A 70000-byte file is read as 65536 bytes, then
  // 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return Error{"設定ファイル " + path.string() + " を読めませんでした。"};
  return Parse(content);
}

IniFile IniFile::Load(const std::filesystem::path& path) {
  Result<IniFile> ini = Open(path);
  return ini ? std::move(ini).Value() : IniFile{};
}

IniFile IniFile::Parse(std::string_view content) {
  IniFile ini;
  // The mark is removed before splitting so the first line can be recognized as a section header,
  // and the flag lets Serialize put it back.
  ini.byteOrderMark_ = content.starts_with(kUtf8ByteOrderMark);
  if (ini.byteOrderMark_) content.remove_prefix(kUtf8ByteOrderMark.size());
  ini.lines_ = SplitLines(content);
  return ini;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  bool inSection = false;
  for (const std::string& line : lines_) {
    if (const auto name = SectionOf(line)) {
      // Each header decides membership again, so a section named twice is searched in both places.
      // Keys above the first header belong to no section and are never found, and the first
      // matching key wins.
      inSection = SameName(*name, section);
    } else if (inSection) {
      const auto lineKey = KeyOf(line);
      if (lineKey && SameName(*lineKey, key)) return ValueOf(line);
    }
  }
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const auto value = Read(section, key);
  return value ? *value : std::string(fallback);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
  const auto value = Read(section, key);
  if (!value || value->empty()) return fallback;
  std::string_view digits = *value;
  // from_chars rejects a leading '+', so it is dropped: "+12" reads as 12. Trailing text such as
  // "12px", or a value beyond int range, gives fallback.
  if (digits.front() == '+') digits.remove_prefix(1);
  int result = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
  if (error != std::errc() || end != digits.data() + digits.size()) return fallback;
  return result;
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inSection = false;
  std::size_t sectionEnd = lines_.size();  // where a missing key of the section goes
  bool sectionFound = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const auto name = SectionOf(lines_[i])) {
      // Only the first section with this name is searched and extended.
      if (inSection) break;
      inSection = SameName(*name, section);
      if (inSection) {
        sectionFound = true;
        sectionEnd = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    const auto lineKey = KeyOf(lines_[i]);
    if (lineKey && SameName(*lineKey, key)) {
      // The whole line is replaced, so "Key = 1" becomes "key=2" in the caller's spelling.
      lines_[i] = entry;
      return;
    }
    // The insertion point follows the last non-blank line, comments included, so blank separators
    // stay below the new key. For "[A]", "x=1", "", "[B]", writing A's key y lands at index 2,
    // before the blank line.
    if (!TrimBlanks(lines_[i]).empty()) sectionEnd = i + 1;
  }
  if (!sectionFound) {
    lines_.push_back("[" + std::string(section) + "]");
    sectionEnd = lines_.size();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
}

std::string IniFile::Serialize() const {
  std::string content(byteOrderMark_ ? kUtf8ByteOrderMark : "");
  // Every line, the last included, ends with CR LF, whatever endings the file was read with.
  for (const std::string& line : lines_) content += line + "\r\n";
  return content;
}

Result<void> IniFile::Save(const std::filesystem::path& path) const {
  std::filesystem::path temporary = path;
  temporary += ".new";
  const std::string content = Serialize();
  std::FILE* out = OpenStdioFile(temporary, "wb");
  if (!out) return SaveError("の一時ファイル " + temporary.string() + " を作成できません", errno);
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  // Kept because fclose may change errno. When the write itself failed, its cause is reported
  // rather than a later one from closing.
  const int writeError = errno;
  // Closing writes what is still buffered: a full disk may show only here.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    const int cause = written ? errno : writeError;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return SaveError("の一時ファイル " + temporary.string() + " に書き込めません", cause);
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (!error) return {};
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  // The error code's value goes to FileErrorCause after the temporary file is removed.
  return SaveError(" " + path.string() + " を置き換えられません", error.value());
}

}  // namespace tovanel
