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
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::TempDir;

constexpr uid_t kOtherUser = 65534;  // nobody

bool CanChown() {
  return ::geteuid() == 0;
}

std::string MessageOf(const Result<void>& result) {
  return result ? std::string("(acquired)") : result.Message();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(FileLock, ASecondOpenFileIsRefusedUntilTheFirstLetsGo) {
  for (LockOwner owner : {LockOwner::Us, LockOwner::Anyone}) {
    SCOPED_TRACE(owner == LockOwner::Us ? "per-user" : "data folder");
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "lock";
    FileLock first(file, owner);
    FileLock second(file, owner);  // its own open file description
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_TRUE(first.TryAcquire()) << "holding it already";
    EXPECT_EQ(MessageOf(second.TryAcquire()), kAlreadyRunningMessage);
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
  }
}

TEST(FileLock, IsNotInheritedByAProgramStartedFromUs) {
  TempDir dir;
  FileLock lock(dir.Db() / ".lock", LockOwner::Anyone);
  ASSERT_TRUE(lock.TryAcquire());
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) != lock.File()) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(found, 1);
}

// Another process, with its own per-user lock (another environment), holds the data folder.
TEST(SingleInstanceGuard, AnotherProcessOnTheSameDataFolderIsRefused) {
  TempDir program;
  TempDir otherRuntime;
  TempDir ourRuntime;
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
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
  ASSERT_EQ(::read(ready[0], &status, 1), 1);
  ASSERT_EQ(status, 'y');

  SingleInstanceGuard guard(ourRuntime.Path() / "Quarn_Search", program.Db());
  EXPECT_EQ(MessageOf(guard.TryAcquire()), kAlreadyRunningMessage);
  FileLock user(ourRuntime.Path() / "Quarn_Search", LockOwner::Us);
  EXPECT_TRUE(user.TryAcquire()) << "a refused guard holds neither lock";
  user.Release();

  ::close(release[1]);
  int exitStatus = 0;
  ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
  ::close(ready[0]);
  EXPECT_TRUE(guard.TryAcquire()) << "free once the other process has ended";
  EXPECT_TRUE(std::filesystem::is_regular_file(program.Db() / ".lock"));
}

TEST(SingleInstanceGuard, AMissingDataFolderNeedsNoFolderLock) {
  TempDir runtime;
  TempDir program;
  std::filesystem::remove(program.Db());
  SingleInstanceGuard guard(runtime.Path() / "Quarn_Search", program.Db());
  EXPECT_TRUE(guard.TryAcquire());
  EXPECT_FALSE(std::filesystem::exists(program.Db())) << "nothing is created for the lock";
}

TEST(SingleInstanceGuard, DefaultLockFileIsInAFolderOfOurOwn) {
  TempDir runtime;
  TempDir open;
  std::filesystem::permissions(open.Path(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec);
  const std::optional<std::string> saved =
      std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR"))
                                     : std::nullopt;
  const std::filesystem::path shared = std::filesystem::temp_directory_path() /
                                       ("Quarn_Search-" + std::to_string(::geteuid())) /
                                       "Quarn_Search";
  const std::pair<std::optional<std::string>, std::filesystem::path> cases[] = {
      {runtime.Path().string(), runtime.Path() / "Quarn_Search"},
      {std::nullopt, shared},
      {"", shared},
      {(runtime.Path() / "missing").string(), shared},
      {open.Path().string(), shared},  // readable by the group: not ours alone
  };
  for (const auto& [variable, expected] : cases) {
    if (variable) {
      setenv("XDG_RUNTIME_DIR", variable->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(SingleInstanceGuard::DefaultLockFile(), expected) << variable.value_or("(unset)");
  }
  if (saved) {
    setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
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
  EXPECT_EQ(info.st_mode & 077, 0u);
}

// What another user could plant where the per-user lock goes.
TEST(SingleInstanceGuard, RefusesAPerUserLockAnotherUserCouldSquat) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> plant;
    std::string_view expected;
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
    if (c.needsChown && !CanChown()) continue;
    TempDir temp;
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
  std::filesystem::create_symlink(program.Path() / "victim", program.Db() / ".lock");
  SingleInstanceGuard linked(runtime.Path() / "Quarn_Search", program.Db());
  EXPECT_TRUE(Contains(MessageOf(linked.TryAcquire()), "シンボリックリンク"));
  EXPECT_EQ(testing::ReadFileBytes(program.Path() / "victim"), "keep");

  if (!CanChown()) GTEST_SKIP() << "another user's lock file needs root to plant";
  std::filesystem::remove(program.Db() / ".lock");
  WriteBytes(program.Db() / ".lock", "");
  ASSERT_EQ(::chown((program.Db() / ".lock").c_str(), kOtherUser, kOtherUser), 0);
  SingleInstanceGuard shared(runtime.Path() / "Quarn_Search", program.Db());
  EXPECT_TRUE(shared.TryAcquire()) << "users who share a program folder share its lock";
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateCityDatabase(File(), "tv5820"));
    connection_.SetDatabase(File(), "tv5820");
  }
  std::filesystem::path File() const { return dir_.Db() / "qrn_data.db"; }
  size_t CountRows() {
    TDbQuery query(connection_);
    const Result<DbRows> rows = query.Select("SELECT count(*) FROM T02_CITY");
    EXPECT_TRUE(rows) << rows.Message();
    return rows ? std::stoul(rows.Value().at(0).at(0)) : 0;
  }

  TempDir dir_;
  TDbConnection connection_;
};

TEST_F(DatabaseTest, BindingReportsWhatFails) {
  TDbQuery insert(connection_);
  EXPECT_FALSE(insert.BindInteger(1, 1)) << "nothing prepared";
  ASSERT_TRUE(insert.Prepare("INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (?, ?, ?)"));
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
  empty.SetDatabase(File(), "");
  const Result<void> opened = empty.Exec("SELECT 1");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(Contains(opened.Message(), "パスワードが空")) << opened.Message();
  EXPECT_FALSE(Contains(opened.Message(), "not an error")) << opened.Message();
  const Result<void> created = CreateCityDatabase(dir_.Db() / "new.db", "");
  ASSERT_FALSE(created);
  EXPECT_TRUE(Contains(created.Message(), "パスワードが空")) << created.Message();
  EXPECT_FALSE(std::filesystem::exists(dir_.Db() / "new.db"));
}

TEST_F(DatabaseTest, AWrongPasswordNamesTheFile) {
  TDbConnection wrong;
  wrong.SetDatabase(File(), "other");
  const Result<void> opened = wrong.Exec("SELECT 1");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(Contains(opened.Message(), File().string())) << opened.Message();
  EXPECT_FALSE(wrong.Connected());
}

TEST(DatabasePassword, ReadFromTheSettingsWithItsDefault) {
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
