// The single-instance locks, the keyed city database and its setting, without Qt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "data/database.h"
#include "data/database_settings.h"
#include "data/single_instance.h"
#include "tests/support/database_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::DbRows;
using testing::SelectRows;

using testing::TempDir;

constexpr uid_t kOtherUser = 65534;  // nobody

// Only root can give a file to another user, so the cases that plant another user's files run only
// when this holds and are skipped otherwise.
bool CanChown() {
  return ::geteuid() == 0;
}

// Turns a lock result into one string so a test can compare it with kAlreadyRunningMessage or
// search it. A success maps to a fixed marker that matches no error fragment, so an unexpected
// success shows up in the failure output.
std::string MessageOf(const Result<void>& result) {
  return result ? std::string("(acquired)") : result.Message();
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line reads it or links to it.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(FileLock, ASecondOpenFileIsRefusedUntilTheFirstLetsGo) {
  // Both owner rules must give the same exclusion between two locks on one path within a single
  // process.
  for (LockOwner owner : {LockOwner::Us, LockOwner::UsOrFolderOwner}) {
    SCOPED_TRACE(owner == LockOwner::Us ? "per-user" : "data folder");
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "lock";
    FileLock first(file, owner);
    // Two objects on one path in one process: a refusal here shows the lock belongs to the open
    // file, not to the process.
    FileLock second(file, owner);  // its own open file description
    ASSERT_TRUE(first.TryAcquire());
    // The holder can call TryAcquire again and it still succeeds.
    EXPECT_TRUE(first.TryAcquire()) << "holding it already";
    EXPECT_EQ(MessageOf(second.TryAcquire()), kAlreadyRunningMessage);
    // Once the first lock is released, the second object gets it, so the refusal lasts only while
    // the first holds it.
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
  }
}

TEST(FileLock, IsNotInheritedByAProgramStartedFromUs) {
  TempDir dir;
  FileLock lock(dir.Db() / ".lock", LockOwner::UsOrFolderOwner);
  ASSERT_TRUE(lock.TryAcquire());
  int found = 0;
  // Walks this process's open descriptors and keeps the ones whose link target is the lock file.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With an error code, a failed read_symlink yields an empty path, which never equals the lock
    // file, so that entry is just skipped.
    if (std::filesystem::read_symlink(entry.path(), error) != lock.File()) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    // With close-on-exec set, a program started from us does not inherit the descriptor, so it
    // cannot keep the lock held after we exit.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Exactly one match means the lock keeps a single descriptor on its file.
  EXPECT_EQ(found, 1);
}

// Another process, with its own per-user lock (another environment), holds the data folder.
TEST(SingleInstanceGuard, AnotherProcessOnTheSameDataFolderIsRefused) {
  TempDir program;
  TempDir otherRuntime;
  TempDir ourRuntime;
  // The ready pipe tells the parent the child has tried the guard. The release pipe holds the
  // child until the parent closes its write end.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    // The child uses another runtime folder but the same data folder, so only the data-folder lock
    // can clash.
    SingleInstanceGuard guard(otherRuntime.Path() / "Quarn_Search", program.Db());
    const char status = guard.TryAcquire() ? 'y' : 'n';
    (void)::write(ready[1], &status, 1);
    char ignored;
    (void)::read(release[0], &ignored, 1);  // returns when the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char status = 0;
  // Blocks until the child reports, so the parent tries the guard only after the child holds it.
  ASSERT_EQ(::read(ready[0], &status, 1), 1);
  ASSERT_EQ(status, 'y');

  SingleInstanceGuard guard(ourRuntime.Path() / "Quarn_Search", program.Db());
  EXPECT_EQ(MessageOf(guard.TryAcquire()), kAlreadyRunningMessage);
  // If the refused guard had kept its per-user lock, this separate lock on the same path would be
  // refused.
  FileLock user(ourRuntime.Path() / "Quarn_Search", LockOwner::Us);
  EXPECT_TRUE(user.TryAcquire()) << "a refused guard holds neither lock";
  user.Release();

  ::close(release[1]);
  int exitStatus = 0;
  // Reaping the child makes sure its locks are gone before the retry below.
  ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
  ::close(ready[0]);
  EXPECT_TRUE(guard.TryAcquire()) << "free once the other process has ended";
  // The data-folder lock file is left in place after its holder ends.
  EXPECT_TRUE(std::filesystem::is_regular_file(program.Db() / ".lock"));
}

TEST(SingleInstanceGuard, AMissingDataFolderNeedsNoFolderLock) {
  TempDir runtime;
  TempDir program;
  // Removing the data folder checks that the guard skips the folder lock instead of creating the
  // folder.
  std::filesystem::remove(program.Db());
  SingleInstanceGuard guard(runtime.Path() / "Quarn_Search", program.Db());
  EXPECT_TRUE(guard.TryAcquire());
  EXPECT_FALSE(std::filesystem::exists(program.Db())) << "nothing is created for the lock";
}

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedVariable {
 public:
  // The old value is read before Set so the destructor can put it back. nullopt unsets the
  // variable, and a variable that was unset is restored as unset.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(saved_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(SingleInstanceGuard, DefaultLockFileIsInAFolderOfOurOwn) {
  TempDir runtime;
  TempDir open;
  TempDir home;
  TempDir cache;
  // Mode 0750 gives the group read and search; the last case shows such a runtime folder is passed
  // over for the cache folder.
  std::filesystem::permissions(open.Path(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec);
  using Variable = std::optional<std::string>;
  struct Case {
    Variable runtime;
    Variable cache;
    std::filesystem::path expected;
  };
  const std::filesystem::path inHome = home.Path() / ".cache" / "tovanel" / "Quarn_Search";
  const std::filesystem::path inCache = cache.Path() / "tovanel" / "Quarn_Search";
  // Reading the rows: a usable runtime folder wins; else an absolute XDG_CACHE_HOME gets a tovanel
  // subfolder; else HOME's .cache does. Empty and relative values count as unset. A missing or
  // group-readable runtime folder falls back to the cache.
  const Case cases[] = {
      {runtime.Path().string(), cache.Path().string(), runtime.Path() / "Quarn_Search"},
      {std::nullopt, std::nullopt, inHome},
      {"", "", inHome},
      {std::nullopt, cache.Path().string(), inCache},
      {std::nullopt, "relative/cache", inHome},  // not absolute: ignored
      {(runtime.Path() / "missing").string(), cache.Path().string(), inCache},
      {open.Path().string(), cache.Path().string(), inCache},  // readable by the group
  };
  // HOME is set once, outside the loop, so every fallback lands in the temp home. The two per-case
  // variables are restored at the end of each iteration.
  const ScopedVariable homeVariable("HOME", home.Path().string());
  for (const Case& c : cases) {
    const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", c.runtime);
    const ScopedVariable cacheVariable("XDG_CACHE_HOME", c.cache);
    EXPECT_EQ(SingleInstanceGuard::DefaultLockFile(), c.expected)
        << c.runtime.value_or("(unset)") << " " << c.cache.value_or("(unset)");
  }
}

// Without XDG_RUNTIME_DIR the lock lives in the cache folder, made private even where ~/.cache
// itself is missing.
TEST(SingleInstanceGuard, TheLockWithoutARuntimeFolderIsMadeInThePrivateCacheFolder) {
  TempDir home;
  const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", std::nullopt);
  const ScopedVariable cacheVariable("XDG_CACHE_HOME", std::nullopt);
  const ScopedVariable homeVariable("HOME", home.Path().string());
  SingleInstanceGuard guard;
  ASSERT_TRUE(guard.TryAcquire());
  // lstat examines a link itself rather than what it points to.
  struct stat info = {};
  ASSERT_EQ(::lstat((home.Path() / ".cache" / "tovanel").c_str(), &info), 0);
  // Only permission bits are compared; 0700 leaves nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_TRUE(std::filesystem::is_regular_file(home.Path() / ".cache/tovanel/Quarn_Search"));
}

TEST(SingleInstanceGuard, CreatesTheMissingPerUserFolderPrivate) {
  TempDir temp;
  const std::filesystem::path folder = temp.Path() / "Quarn_Search-1000";
  SingleInstanceGuard guard(folder / "Quarn_Search");
  ASSERT_TRUE(guard.TryAcquire());
  struct stat info = {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat((folder / "Quarn_Search").c_str(), &info), 0);
  // The lock file must grant nothing to group or others; its owner bits are not checked.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

// What another user could plant where the per-user lock goes.
TEST(SingleInstanceGuard, RefusesAPerUserLockAnotherUserCouldSquat) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> plant;
    std::string_view expected;
    // Defaults to false, so cases with three fields run without root.
    bool needsChown = false;
  };
  const Case cases[] = {
      {"folder open to others",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         std::filesystem::permissions(folder, std::filesystem::perms::all);
       },
       "自分専用"},
      {"folder is a link to a private folder",
       [](const std::filesystem::path& folder) {
         // The link's target is private, so the folder looks right when followed; the refusal has
         // to come from the link itself.
         std::filesystem::create_directory(folder.parent_path() / "elsewhere");
         std::filesystem::permissions(folder.parent_path() / "elsewhere",
                                      std::filesystem::perms::owner_all);
         std::filesystem::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
       },
       "自分専用"},
      {"lock file is a link",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
         // A file with known contents outside the folder, so a write through the link would be
         // visible.
         WriteBytes(folder.parent_path() / "victim", "keep");
         std::filesystem::create_symlink(folder.parent_path() / "victim", folder / "Quarn_Search");
       },
       "シンボリックリンク"},
      {"lock file owned by another user",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
         WriteBytes(folder / "Quarn_Search", "");
         ASSERT_EQ(::chown((folder / "Quarn_Search").c_str(), kOtherUser, kOtherUser), 0);
       },
       "他のユーザー", true},
      {"folder owned by another user",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
         ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
       },
       "自分専用", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root-only cases are skipped one at a time, so the other cases still run.
    if (c.needsChown && !CanChown()) continue;
    TempDir temp;
    // The folder does not exist yet; each plant function makes it in its own way.
    const std::filesystem::path folder = temp.Path() / "Quarn_Search-1000";
    c.plant(folder);
    SingleInstanceGuard guard(folder / "Quarn_Search");
    const std::string message = MessageOf(guard.TryAcquire());
    EXPECT_TRUE(Contains(message, c.expected)) << message;
  }
  TempDir temp;
  WriteBytes(temp.Path() / "victim", "keep");
  EXPECT_EQ(testing::ReadFileBytes(temp.Path() / "victim"), "keep");
}

TEST(SingleInstanceGuard, TheDataFolderLockIsSharedButNeverFollowsALink) {
  TempDir runtime;
  TempDir program;
  WriteBytes(program.Path() / "victim", "keep");
  // The data-folder lock path is a symlink to a file outside the folder; the guard must refuse it
  // and leave the target's bytes as they were.
  std::filesystem::create_symlink(program.Path() / "victim", program.Db() / ".lock");
  SingleInstanceGuard linked(runtime.Path() / "Quarn_Search", program.Db());
  EXPECT_TRUE(Contains(MessageOf(linked.TryAcquire()), "シンボリックリンク"));
  EXPECT_EQ(testing::ReadFileBytes(program.Path() / "victim"), "keep");

  // Without root the test stops here, after the link case has already run.
  if (!CanChown()) GTEST_SKIP() << "another user's lock file needs root to plant";
  // The folder's owner made the lock: users who share a program folder share its lock.
  std::filesystem::remove(program.Db() / ".lock");
  WriteBytes(program.Db() / ".lock", "");
  ASSERT_EQ(::chown((program.Db() / ".lock").c_str(), kOtherUser, kOtherUser), 0);
  // Both the lock file and the folder belong to the other user, so the lock is the folder owner's,
  // and this case is accepted.
  ASSERT_EQ(::chown(program.Db().c_str(), kOtherUser, kOtherUser), 0);
  SingleInstanceGuard shared(runtime.Path() / "Quarn_Search", program.Db());
  EXPECT_TRUE(shared.TryAcquire()) << "users who share a program folder share its lock";
}

// What could stand in place of db/.lock: each is refused at once, and nothing waits on it.
TEST(SingleInstanceGuard, TheDataFolderLockIsARegularFileOfUsOrTheFolderOwner) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& lock)> plant;
    std::string_view expected;
    bool needsChown = false;
  };
  // The fragment expected for anything at the lock path that is not a regular file, whoever owns
  // it.
  constexpr std::string_view kNotRegular = "通常のファイルではない";
  const Case cases[] = {
      {"FIFO",
       [](const std::filesystem::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
       kNotRegular},
      {"FIFO of another user",
       [](const std::filesystem::path& lock) {
         ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
         ASSERT_EQ(::chown(lock.c_str(), kOtherUser, kOtherUser), 0);
       },
       kNotRegular, true},
      {"folder", [](const std::filesystem::path& lock) { std::filesystem::create_directory(lock); },
       kNotRegular},
      {"file of a user who does not own the folder",
       [](const std::filesystem::path& lock) {
         // A regular file owned by another user in a folder that is ours: its owner is neither us
         // nor the folder owner, so it is refused.
         WriteBytes(lock, "");
         ASSERT_EQ(::chown(lock.c_str(), kOtherUser, kOtherUser), 0);
       },
       "他のユーザー", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsChown && !CanChown()) continue;
    TempDir runtime;
    TempDir program;
    c.plant(program.Db() / ".lock");
    SingleInstanceGuard guard(runtime.Path() / "Quarn_Search", program.Db());
    const std::string message = MessageOf(guard.TryAcquire());
    EXPECT_TRUE(Contains(message, c.expected)) << message;
  }
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test creates a fresh keyed database in its own temp folder, then points connection_ at
    // that file with the same password.
    ASSERT_TRUE(CreateCityDatabase(File(), "tv5820"));
    connection_.SetDatabase(File(), "tv5820");
  }
  std::filesystem::path File() const { return dir_.Db() / "qrn_data.db"; }
  // Reads the single count cell as text and converts it. If the query fails, it records a failure
  // and returns 0.
  size_t CountRows() {
    const Result<DbRows> rows = SelectRows(connection_, "SELECT count(*) FROM T02_CITY");
    EXPECT_TRUE(rows) << rows.Message();
    return rows ? std::stoul(rows.Value().at(0).at(0)) : 0;
  }

  TempDir dir_;
  TDbConnection connection_;
};

TEST_F(DatabaseTest, BindingReportsWhatFails) {
  TDbQuery insert(connection_);
  // Binding before Prepare reports failure rather than acting on no statement.
  EXPECT_FALSE(insert.BindInteger(1, 1)) << "nothing prepared";
  ASSERT_TRUE(insert.Prepare("INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (?, ?, ?)"));
  // With three placeholders, position 4 is past the end and is refused just like position 0.
  EXPECT_FALSE(insert.BindInteger(4, 1)) << "no fourth parameter";
  EXPECT_FALSE(insert.BindText(0, "x")) << "positions count from 1";
  EXPECT_TRUE(insert.BindInteger(1, 13));
  EXPECT_TRUE(insert.BindText(2, "13101"));
  EXPECT_TRUE(insert.BindText(3, "x"));
  EXPECT_TRUE(insert.Run());
  EXPECT_EQ(CountRows(), 1u);
}

TEST_F(DatabaseTest, ATransactionLeftWithoutCommitLeavesNothing) {
  {
    // The transaction leaves scope without Commit, and the count of 0 after the block shows its
    // insert was undone.
    TDbTransaction transaction(connection_);
    ASSERT_TRUE(transaction.Begin());
    ASSERT_TRUE(connection_.Exec("INSERT INTO T02_CITY VALUES (1, 'a', 'b')"));
  }
  EXPECT_EQ(CountRows(), 0u);
  TDbTransaction transaction(connection_);
  ASSERT_TRUE(transaction.Begin());
  ASSERT_TRUE(connection_.Exec("INSERT INTO T02_CITY VALUES (1, 'a', 'b')"));
  ASSERT_TRUE(transaction.Commit());
  EXPECT_EQ(CountRows(), 1u);
}

TEST_F(DatabaseTest, AnEmptyPasswordSaysSo) {
  TDbConnection empty;
  // Nothing fails yet: the error is expected at first use, in Exec.
  empty.SetDatabase(File(), "");
  const Result<void> opened = empty.Exec("SELECT 1");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(Contains(opened.Message(), "パスワードが空")) << opened.Message();
  // The message must not carry the generic success text alongside the real cause.
  EXPECT_FALSE(Contains(opened.Message(), "not an error")) << opened.Message();
  const Result<void> created = CreateCityDatabase(dir_.Db() / "new.db", "");
  ASSERT_FALSE(created);
  EXPECT_TRUE(Contains(created.Message(), "パスワードが空")) << created.Message();
  // A create that fails leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.Db() / "new.db"));
}

TEST_F(DatabaseTest, AWrongPasswordNamesTheFile) {
  TDbConnection wrong;
  wrong.SetDatabase(File(), "other");
  const Result<void> opened = wrong.Exec("SELECT 1");
  ASSERT_FALSE(opened);
  // The failure names the database path, so the user can tell which file refused the password.
  EXPECT_TRUE(Contains(opened.Message(), File().string())) << opened.Message();
  EXPECT_FALSE(wrong.Connected());
}

TEST(DatabasePassword, ReadFromTheSettingsWithItsDefault) {
  // Rows: no section gives the default; section and key names match regardless of case, and spaces
  // around the value are trimmed; an empty value stays empty rather than falling back; a key under
  // another section is ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"", "tv5820"},
      {"[Database]\nPassword=secret\n", "secret"},
      {"[database]\npassword = secret \n", "secret"},
      {"[Database]\nPassword=\n", ""},
      {"[Other]\nPassword=secret\n", "tv5820"},
  };
  for (const auto& [ini, expected] : cases) {
    EXPECT_EQ(ReadDatabasePassword(IniFile::Parse(ini)), expected) << ini;
  }
}

}  // namespace
}  // namespace tovanel
