#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/text.h"
#include "fetch/output_parts.h"

namespace tovanel {
namespace {

std::string_view CauseOf(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
      return "ディスクの空きがありません";
    case EACCES:
    case EPERM:
      return "書き込む権限がありません";
    case EROFS:
      return "読み取り専用の場所です";
    case EISDIR:
      return "フォルダーです";
    case ENOENT:
    case ENOTDIR:
      return "フォルダーがありません";
    case EIO:
      return "入出力エラーです";
    case EPIPE:
      return "書き込み先が閉じられました";
    default:
      return {};
  }
}

}  // namespace

Error OutputError(std::string_view what, const std::filesystem::path& path, int errorNumber) {
  std::string message = std::string(what) + ": " + path.string();
  const std::string_view cause = CauseOf(errorNumber);
  if (!cause.empty()) {
    message += "（" + std::string(cause) + "）";
  } else if (errorNumber != 0) {
    message += "（エラー番号 " + std::to_string(errorNumber) + "）";
  }
  return Error{message};
}

OutputFile::~OutputFile() {
  if (!standardOutput_ && fd_ >= 0) ::close(fd_);
}

Result<void> OutputFile::Open(const std::filesystem::path& path) {
  path_ = path;
  if (path == kStandardOutputPath) {
    standardOutput_ = true;
    fd_ = STDOUT_FILENO;
    return {};
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    failed_ = true;
    error_ = OutputError("出力ファイルを作成できません", path, errno);
    return error_;
  }
  struct stat status {};
  regularFile_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  return {};
}

bool OutputFile::Write(std::string_view bytes) {
  if (failed_ || fd_ < 0) {
    failed_ = true;
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      Fail(count < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  written_ += bytes.size();
  return true;
}

void OutputFile::Fail(int errorNumber) {
  failed_ = true;
  error_ = OutputError("出力ファイルに書き込めません", path_, errorNumber);
  // Half a row at the end would read as a broken row.
  if (regularFile_) (void)::ftruncate(fd_, static_cast<off_t>(written_));
}

Result<void> OutputFile::Close() {
  if (fd_ < 0) return failed_ ? Result<void>(error_) : Result<void>();
  if (!standardOutput_) {
    if (::close(fd_) != 0 && !failed_) Fail(errno);
  }
  fd_ = -1;
  if (failed_ && regularFile_ && written_ == 0) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  return failed_ ? Result<void>(error_) : Result<void>();
}

std::string WithoutNul(std::string_view value) {
  std::string clean(value);
  std::erase(clean, '\0');
  return clean;
}

CoordinateColumns CoordinateColumnsOf(StoreChain chain) {
  CoordinateColumns columns;
  const auto& titles = HeaderTitles(chain);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (titles[i] == "緯度（世界測地系）") columns.latitude = i;
    if (titles[i] == "経度（世界測地系）") columns.longitude = i;
  }
  return columns;
}

std::optional<double> ParseCoordinate(std::string_view value, double limit) {
  const std::string_view text = TrimmedView(value);
  if (text.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(number) || std::fabs(number) > limit) return std::nullopt;
  return number;
}

std::unique_ptr<StoreOutput> MakeStoreOutput(OutputFormat format, StoreChain chain) {
  switch (format) {
    case OutputFormat::Xlsx:
      return MakeXlsxOutput(chain);
    case OutputFormat::GeoJson:
      return MakeGeoJsonOutput(chain);
    case OutputFormat::ShiftJisCsv:
    case OutputFormat::Utf8Csv:
    case OutputFormat::Utf8CsvText:
      break;
  }
  return MakeCsvOutput(format);
}

}  // namespace tovanel
