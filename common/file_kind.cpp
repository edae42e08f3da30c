#include "common/file_kind.h"

#include <system_error>

namespace tovanel {

FileKind KindOfFile(const std::filesystem::path& path) {
  std::error_code error;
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
    case FileKind::Other:
      break;
  }
  return quoted + "は通常のファイルではありません（FIFO やソケットなど）。";
}

}  // namespace tovanel
