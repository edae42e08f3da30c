#include "data/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace tovanel {
namespace {

constexpr const char* kGuardName = "Quarn_Search";
constexpr const char* kCacheFolderName = "tovanel";
constexpr const char* kDataFolderLockName = ".lock";

Error LockError(const std::filesystem::path& file, std::string_view what) {
  return Error{"ロックファイル " + file.string() + " " + std::string(what)};
}

Error SystemError(const std::filesystem::path& file, int error) {
  return LockError(file, std::string("を開けませんでした: ") + std::strerror(error));
}

// A folder only we can enter: not a link, owned by us, no access for group or others.
bool IsPrivateFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The folder of a per-user lock: created 0700 when missing (and so are missing folders above it,
// such as ~/.cache), refused when someone else could plant or swap the lock file in it.
Result<void> EnsurePrivateFolder(const std::filesystem::path& folder) {
  std::filesystem::path above;
  for (const std::filesystem::path& part : folder.parent_path()) {
    above /= part;
    if (::mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) break;  // the mkdir below says why
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error{"ロック用フォルダ " + folder.string() +
                 " を作れませんでした: " + std::strerror(errno)};
  }
  struct stat info = {};
  if (::lstat(folder.c_str(), &info) != 0 || !IsPrivateFolder(info)) {
    return Error{"ロック用フォルダ " + folder.string() +
                 " が自分専用（所有者が自分、権限 0700）ではないため使えません。"};
  }
  return {};
}

// Where the data folder's lock cannot exist, nothing of that folder can be written either: a
// missing or read-only db/ has no temporary files to share.
bool FolderCannotHoldFiles(int error) {
  return error == ENOENT || error == ENOTDIR || error == EROFS;
}

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; empty without a home folder.
std::filesystem::path UserCacheFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    return cache;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return std::filesystem::path(home) / ".cache";
  }
  struct passwd entry = {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir) / ".cache";
  }
  return {};
}

// Who may own the lock file besides us: for the data folder's lock, the folder's owner.
bool TrustedOwner(uid_t owner, LockOwner allowed, const std::filesystem::path& file) {
  if (owner == ::geteuid()) return true;
  if (allowed != LockOwner::UsOrFolderOwner) return false;
  struct stat folder = {};
  return ::stat(file.parent_path().c_str(), &folder) == 0 && folder.st_uid == owner;
}

}  // namespace

FileLock::FileLock(std::filesystem::path file, LockOwner owner)
    : file_(std::move(file)), owner_(owner) {}

FileLock::~FileLock() {
  Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)), owner_(other.owner_), fd_(other.fd_) {
  other.fd_ = -1;
}

Result<void> FileLock::TryAcquire() {
  if (fd_ >= 0) return {};
  if (file_.empty()) {
    return Error{
        "ホームフォルダが分からないため、ロックファイルを作れません。"
        "HOME または XDG_RUNTIME_DIR を設定してください。"};
  }
  if (owner_ == LockOwner::Us) {
    if (Result<void> folder = EnsurePrivateFolder(file_.parent_path()); !folder) return folder;
  }
  // Looked at before it is opened: opening a device may already do something.
  struct stat info = {};
  if (::lstat(file_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    return LockError(file_, "が通常のファイルではないため使えません。");
  }
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  const mode_t mode = owner_ == LockOwner::Us ? 0600 : 0666;
  int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | flags, mode);
  // Another user's lock of a shared folder: reading is enough for flock.
  if (fd < 0 && errno == EACCES && owner_ == LockOwner::UsOrFolderOwner) {
    fd = ::open(file_.c_str(), O_RDONLY | flags);
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return LockError(file_, "がシンボリックリンクのため使えません。");
    if (owner_ == LockOwner::UsOrFolderOwner && FolderCannotHoldFiles(error)) return {};
    return SystemError(file_, error);
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return LockError(file_, "が通常のファイルではないため使えません。");
  }
  if (!TrustedOwner(info.st_uid, owner_, file_)) {
    ::close(fd);
    return LockError(file_, "は他のユーザーのファイルのため使えません。");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return Error{std::string(kAlreadyRunningMessage)};
    return SystemError(file_, error);
  }
  fd_ = fd;
  return {};
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

SingleInstanceGuard::SingleInstanceGuard() : SingleInstanceGuard(DefaultLockFile()) {}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path userLockFile)
    : user_(std::move(userLockFile), LockOwner::Us) {}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path userLockFile,
                                         const std::filesystem::path& dbFolder)
    : user_(std::move(userLockFile), LockOwner::Us),
      folder_(FileLock(DataFolderLockFile(dbFolder), LockOwner::UsOrFolderOwner)) {}

SingleInstanceGuard SingleInstanceGuard::ForDataFolder(const std::filesystem::path& dbFolder) {
  return SingleInstanceGuard(DefaultLockFile(), dbFolder);
}

Result<void> SingleInstanceGuard::TryAcquire() {
  if (Result<void> user = user_.TryAcquire(); !user) return user;
  if (folder_) {
    if (Result<void> folder = folder_->TryAcquire(); !folder) {
      user_.Release();
      return folder;
    }
  }
  return {};
}

void SingleInstanceGuard::Release() {
  if (folder_) folder_->Release();
  user_.Release();
}

std::filesystem::path SingleInstanceGuard::DefaultLockFile() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    struct stat info = {};
    if (::lstat(runtime, &info) == 0 && IsPrivateFolder(info)) {
      return std::filesystem::path(runtime) / kGuardName;
    }
  }
  const std::filesystem::path cache = UserCacheFolder();
  if (cache.empty()) return {};
  return cache / kCacheFolderName / kGuardName;
}

std::filesystem::path SingleInstanceGuard::DataFolderLockFile(
    const std::filesystem::path& dbFolder) {
  return dbFolder / kDataFolderLockName;
}

}  // namespace tovanel
