/*
 * Implements OutputFile's write-then-replace scheme on POSIX descriptors. Open checks the target
 * and creates a new temporary file beside it. Write pushes every byte through write and records
 * the first failure. Commit syncs, closes and moves the temporary over the target through
 * MoveIntoPlace, while Discard removes it. Failure is sticky: once failed_ is set, writes do
 * nothing and Commit discards the temporary and returns the stored error. Standard output skips
 * the temporary and is never closed here.
 */
#include "fetch/output_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/posix_files.h"

namespace tovanel {
namespace {

constexpr std::string_view kTemporarySuffix = ".tovanel-tmp";

// Maps the errno values a user can act on to a short cause; any other value yields an empty view,
// so OutputError falls back to the system's text and the number.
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
    case EFBIG:
      return "ファイルの大きさの上限を超えました";
    case EBUSY:
    case ETXTBSY:
      return "他のアプリケーションで使用中です";
    case ELOOP:
      return "シンボリックリンクです";
    default:
      return {};
  }
}

}  // namespace

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += kTemporarySuffix;
  return temporary;
}

Error OutputError(std::string_view what, const std::filesystem::path& path, int errorNumber) {
  std::string message = std::string(what) + ": " + path.string();
  const std::string_view cause = CauseOf(errorNumber);
  // A known cause wins. errno 0 adds nothing, so the message is only what and the path. An
  // unlisted nonzero code appends the system's text and its number.
  if (!cause.empty()) {
    message += "（" + std::string(cause) + "）";
  } else if (errorNumber != 0) {
    message += "（" + std::generic_category().message(errorNumber) + "、エラー番号 " +
               std::to_string(errorNumber) + "）";
  }
  return Error{message};
}

OutputFile::~OutputFile() {
  Discard();
}

Result<void> OutputFile::Open(const std::filesystem::path& path) {
  target_ = path;
  // Standard output is written in place: no temporary and no pending_, and the descriptor is
  // borrowed, so CloseDescriptor never closes it.
  if (path == kStandardOutputPath) {
    standardOutput_ = true;
    fd_ = STDOUT_FILENO;
    return {};
  }
  // Set before the checks so TemporaryPath and Discard have a path; pending_ stays false until
  // creation succeeds, so Discard never unlinks a file this object did not make.
  temporary_ = TemporaryPathFor(path);
  struct stat status {};
  // Only a regular file is replaced: a device or a pipe there is never written beside.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    failed_ = true;
    error_ =
        Error{"出力先「" + path.string() + "」は" +
              (S_ISDIR(status.st_mode) ? "フォルダーです。" : "通常のファイルではありません。")};
    return error_;
  }
  // Only a regular file of that name can be a leftover of ours.
  if (::lstat(temporary_.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    ::unlink(temporary_.c_str());
  }
  // O_EXCL fails if a file reappeared at the temporary name, and O_NOFOLLOW refuses a symbolic
  // link there.
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY,
               0666);
  if (fd_ < 0) {
    failed_ = true;
    error_ = OutputError("出力ファイルを作成できません", path, errno);
    return error_;
  }
  pending_ = true;
  return {};
}

bool OutputFile::Write(std::string_view bytes) {
  // A write with no open descriptor also fails the file.
  if (failed_ || fd_ < 0) {
    failed_ = true;
    return false;
  }
  // Loops because write may take fewer bytes than asked. EINTR retries, and a zero count, which
  // makes no progress, is reported as a full disk.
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
  return true;
}

void OutputFile::FailWith(Error error) {
  // Only the first error is kept, so the reported cause is the one that stopped the output.
  if (failed_) return;
  failed_ = true;
  error_ = std::move(error);
}

void OutputFile::Fail(int errorNumber) {
  FailWith(OutputError("出力ファイルに書き込めません", target_, errorNumber));
}

void OutputFile::CloseDescriptor() {
  if (fd_ >= 0 && !standardOutput_) ::close(fd_);
  fd_ = -1;
}

void OutputFile::HandOver() {
  CloseDescriptor();
}

Result<void> OutputFile::Commit() {
  if (standardOutput_) {
    fd_ = -1;
    return failed_ ? Result<void>(error_) : Result<void>();
  }
  // A failed file, or one never opened, has nothing to move; the latter is reported with errno 0,
  // so its message names no system cause.
  if (failed_ || !pending_) {
    Discard();
    return failed_ ? Result<void>(error_)
                   : Result<void>(OutputError("出力ファイルがありません", target_, 0));
  }
  // After HandOver the descriptor is gone, so the temporary, written by name elsewhere, is
  // reopened read-only just to sync it.
  if (fd_ < 0) fd_ = ::open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_BINARY);
  // On the disk before it takes the target's place: a crash then leaves the old or the new file.
  if (fd_ < 0 || ::fsync(fd_) != 0) Fail(errno);
  // close can report a delayed write error; it is recorded only when no earlier error exists.
  if (fd_ >= 0 && ::close(fd_) != 0 && !failed_) Fail(errno);
  fd_ = -1;
  if (!failed_ && MoveIntoPlace(temporary_, target_) != 0) {
    FailWith(OutputError("出力ファイルを置き換えられません", target_, errno));
  }
  if (failed_) {
    Discard();
    return error_;
  }
  // Cleared so the destructor's Discard leaves the file now in place alone.
  pending_ = false;
  return {};
}

void OutputFile::Discard() {
  CloseDescriptor();
  if (pending_) ::unlink(temporary_.c_str());
  pending_ = false;
}

Result<void> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  OutputFile file;
  if (Result<void> opened = file.Open(path); !opened) return opened;
  (void)file.Write(bytes);
  // A failed flush of stdio's buffer is recorded as a write failure, so Commit returns it.
  if (file.IsStandardOutput() && std::fflush(stdout) != 0) {
    file.FailWith(OutputError("出力ファイルに書き込めません", path, errno));
  }
  return file.Commit();
}

}  // namespace tovanel
