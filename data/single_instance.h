// The single-instance guard "Quarn_Search": exclusive flocks on a per-user lock file and on the
// data folder's own lock file db/.lock. Two runs of one program folder (a desktop start and a
// scheduled run with another environment) share db/tmp.dat, so the folder lock matters as much as
// the per-user one. The kernel drops both locks when the process ends, however it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace tovanel {

// The message of a start that finds another instance running (UTF-8).
inline constexpr std::string_view kAlreadyRunningMessage = "Tovanelは既に実行中です。";

// Who must own a lock file for it to be trusted.
enum class LockOwner {
  // The data folder's lock: ours, or of the user who owns the folder, so that users who share a
  // program folder share its lock; a file a third user planted is refused.
  UsOrFolderOwner,
  Us,  // the per-user lock: a file planted by someone else is refused
};

// One exclusive flock on one file, opened close-on-exec (a program started from the window must
// not inherit it), never through a symbolic link and without waiting (a FIFO in its place must
// not block the start). Anything but a regular file is refused.
class FileLock {
 public:
  FileLock(std::filesystem::path file, LockOwner owner);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Holds the lock (again a success when held already). The error is kAlreadyRunningMessage when
  // another open file holds it, else what is wrong with the file.
  Result<void> TryAcquire();
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  LockOwner owner_;
  int fd_ = -1;
};

class SingleInstanceGuard {
 public:
  // The per-user lock alone, at DefaultLockFile().
  SingleInstanceGuard();
  explicit SingleInstanceGuard(std::filesystem::path userLockFile);
  // The per-user lock and the lock of the data folder dbFolder.
  SingleInstanceGuard(std::filesystem::path userLockFile, const std::filesystem::path& dbFolder);
  // What the window and the batch command hold: DefaultLockFile() and dbFolder's lock.
  static SingleInstanceGuard ForDataFolder(const std::filesystem::path& dbFolder);
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Both locks, or neither: the error of the first one that could not be taken.
  Result<void> TryAcquire();
  // Gives the locks back before the process ends.
  void Release();

  // $XDG_RUNTIME_DIR/Quarn_Search when that folder is ours alone (0700, owned by us); else
  // <cache>/tovanel/Quarn_Search in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache),
  // whose folder TryAcquire creates private: never a name in a shared folder such as /tmp, where
  // another user could create it first. Empty when the user has no home folder.
  static std::filesystem::path DefaultLockFile();
  // dbFolder/.lock
  static std::filesystem::path DataFolderLockFile(const std::filesystem::path& dbFolder);
  const std::filesystem::path& LockFile() const { return user_.File(); }

 private:
  FileLock user_;
  std::optional<FileLock> folder_;
};

}  // namespace tovanel
