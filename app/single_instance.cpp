#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tovanel {
namespace {

constexpr const char* kGuardName = "Quarn_Search";

}  // namespace

SingleInstanceGuard::SingleInstanceGuard() : lockFile_(DefaultLockFile()) {}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path lockFile)
    : lockFile_(std::move(lockFile)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  Release();
}

std::filesystem::path SingleInstanceGuard::DefaultLockFile() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    std::error_code error;
    if (std::filesystem::is_directory(runtime, error)) {
      return std::filesystem::path(runtime) / kGuardName;
    }
  }
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  // The temp folder is shared by all users: one lock per user.
  return temp / (std::string(kGuardName) + "-" + std::to_string(::getuid()));
}

bool SingleInstanceGuard::TryAcquire() {
  if (fd_ >= 0) return true;
  // O_CLOEXEC: a program started from the window (the CSV viewer) must not inherit the lock.
  const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SingleInstanceGuard::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace tovanel
