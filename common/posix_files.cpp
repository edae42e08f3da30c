/*
 * Opens and moves files by path. The Windows branch uses the wide-character API, and the other
 * branch calls the C library directly. MoveIntoPlace returns -1 with errno set on failure, as
 * rename() does.
 */
#include "common/posix_files.h"

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <string>
#endif

namespace tovanel {

#ifdef _WIN32
std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode) {
  // Widens each byte of the mode on its own, which holds for the ASCII letters of an fopen mode.
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
}

int MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD error = GetLastError();
  // Maps Windows error codes onto errno values that FileErrorCause knows. Access and sharing
  // failures become EACCES, a full disk becomes ENOSPC, and everything else becomes EIO.
  errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
          : error == ERROR_DISK_FULL                                       ? ENOSPC
                                                                           : EIO;
  return -1;
}
#else
std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str());
}
#endif

}  // namespace tovanel
