// The POSIX file calls the engine makes. Windows' C runtime has some only under other names, and
// takes a path in its wide form (std::filesystem::path::c_str() there): they are stood in for here.
// Files are opened with O_BINARY, or Windows turns "\n" into "\r\n".
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <io.h>

// No symbolic links for open() to refuse; a descriptor stays out of the programs started.
#define O_NOFOLLOW 0
#define O_CLOEXEC _O_NOINHERIT
// No quotas' own error number: one that never comes.
#define EDQUOT (-1)

inline int open(const wchar_t* path, int flags, int mode = 0) {
  return _wopen(path, flags, mode);
}
inline int unlink(const wchar_t* path) {
  return _wunlink(path);
}
inline int stat(const wchar_t* path, struct stat* status) {
  struct _stat64 wide {};
  if (_wstat64(path, &wide) != 0) return -1;
  *status = {};
  status->st_mode = wide.st_mode;
  status->st_size = static_cast<_off_t>(wide.st_size);
  status->st_mtime = wide.st_mtime;
  return 0;
}
inline int lstat(const wchar_t* path, struct stat* status) {
  return stat(path, status);
}
inline int fsync(int descriptor) {
  return _commit(descriptor);
}
// Windows counts the bytes in an unsigned int; the callers write on after a short write.
inline long long write(int descriptor, const void* bytes, std::size_t count) {
  return _write(descriptor, bytes, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
}
#else
#define O_BINARY 0
#endif

namespace tovanel {

// std::fopen of a path; Windows opens it by its wide form.
std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode);

// rename(): the file takes the place of `to`, also where Windows would refuse an existing one.
int MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tovanel
