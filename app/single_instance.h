// The single-instance guard "Quarn_Search": an exclusive flock on a lock file. The kernel drops
// the lock when the process ends, however it ends.
#pragma once

#include <filesystem>

namespace tovanel {

class SingleInstanceGuard {
 public:
  // The lock file in $XDG_RUNTIME_DIR, else in the temp folder with the user id in its name.
  SingleInstanceGuard();
  explicit SingleInstanceGuard(std::filesystem::path lockFile);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this process now holds the lock (or already held it); false when another
  // instance holds it or the lock file cannot be opened.
  bool TryAcquire();
  // Gives the lock back before the process ends.
  void Release();

  static std::filesystem::path DefaultLockFile();
  const std::filesystem::path& LockFile() const { return lockFile_; }

 private:
  std::filesystem::path lockFile_;
  int fd_ = -1;
};

}  // namespace tovanel
