/*
 * Sorts what a path names into a FileKind and turns that kind, or an errno value, into Japanese
 * words for the user. KindOfFile feeds NotRegularFileMessage, which quotes the path in corner
 * brackets, while FileErrorCause is used on its own for failed writes.
 */
#include "common/file_kind.h"

#include <cerrno>
#include <system_error>

#include "common/posix_files.h"

namespace tovanel {

FileKind KindOfFile(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload does not throw. When the type cannot be learned for any reason other
  // than absence, status reports file_type::none, and a symbolic link is followed to its target.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return FileKind::Regular;
    case std::filesystem::file_type::directory:
      return FileKind::Folder;
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return FileKind::Device;
    case std::filesystem::file_type::not_found:
      return FileKind::Missing;
    case std::filesystem::file_type::none:
      return FileKind::Unreachable;  // a folder on the way that we may not enter
    default:
      return FileKind::Other;
  }
}

std::optional<std::string> NotRegularFileMessage(const std::filesystem::path& path) {
  const std::string quoted = "「" + path.string() + "」";
  switch (KindOfFile(path)) {
    case FileKind::Regular:
      return std::nullopt;
    case FileKind::Missing:
      return quoted + "が見つかりません。";
    case FileKind::Folder:
      return quoted + "はフォルダです。ファイルを指定してください。";
    case FileKind::Device:
      return quoted + "はデバイスです。通常のファイルを指定してください。";
    case FileKind::Unreachable:
      return quoted + "を調べられません。アクセス権を確認してください。";
    // FIFOs, sockets and unknown types leave the switch and get the general message below it.
    case FileKind::Other:
      break;
  }
  return quoted + "は通常のファイルではありません（FIFO やソケットなど）。";
}

std::string FileErrorCause(int errorNumber) {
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
    case EFBIG:
      return "ファイルの大きさの上限を超えました";
    // An errno with no case here keeps the library's own text, with the number appended so it can
    // still be looked up.
    default:
      return std::generic_category().message(errorNumber) + "、エラー番号 " +
             std::to_string(errorNumber);
  }
}

}  // namespace tovanel
