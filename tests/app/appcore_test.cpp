// The single-instance guard and the keyed city database.
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/database.h"
#include "app/single_instance.h"
#include "tests/app/window_fixture.h"

namespace tovanel::testing {
namespace {

TEST(SingleInstanceGuard, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  TempDir dir;
  const std::filesystem::path lock = dir.Path() / "Quarn_Search";
  SingleInstanceGuard first(lock);
  SingleInstanceGuard second(lock);
  EXPECT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.TryAcquire()) << "holding it already";
  EXPECT_FALSE(second.TryAcquire());
  first.Release();
  EXPECT_TRUE(second.TryAcquire());
}

TEST(SingleInstanceGuard, LockFileLocation) {
  TempDir runtime;
  const std::optional<std::string> saved =
      std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR"))
                                     : std::nullopt;
  const std::filesystem::path shared =
      std::filesystem::temp_directory_path() / ("Quarn_Search-" + std::to_string(getuid()));
  const std::pair<std::optional<std::string>, std::filesystem::path> cases[] = {
      {runtime.Path().string(), runtime.Path() / "Quarn_Search"},
      {std::nullopt, shared},
      {"", shared},
      {(runtime.Path() / "missing").string(), shared},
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

class CityDatabaseTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_.Db() / "qrn_data.db"; }
  TempDir folder_;
};

TEST_F(CityDatabaseTest, CreatedKeyedWithTheCityTable) {
  ASSERT_EQ(CreateCityDatabase(File(), "tv5820"), "");
  EXPECT_NE(ReadFileBytes(File()).substr(0, 15), "SQLite format 3") << "the file is encrypted";

  TDbConnection connection;
  connection.SetDatabase(File(), "tv5820");
  TDbQuery query(connection);
  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(query.Select("PRAGMA table_info(T02_CITY);", rows), "");
  std::vector<std::vector<std::string>> columns;
  for (const auto& row : rows) columns.push_back({row.at(1), row.at(2)});
  EXPECT_EQ(columns, (std::vector<std::vector<std::string>>{
                         {"AreaID", "INTEGER"}, {"CityID", "TEXT"}, {"CityName", "TEXT"}}));
}

TEST_F(CityDatabaseTest, PreparedInsertKeepsShiftJisBytes) {
  ASSERT_EQ(CreateCityDatabase(File(), "tv5820"), "");
  TDbConnection connection;
  connection.SetDatabase(File(), "tv5820");
  TDbQuery insert(connection);
  ASSERT_EQ(insert.Prepare("INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (?, ?, ?);"),
            "");
  const std::string chiyoda = "\x90\xe7\x91\xe3\x93\x63\x8b\xe6";  // 千代田区
  insert.BindInteger(1, 13);
  insert.BindText(2, "13101");
  insert.BindText(3, chiyoda);
  EXPECT_EQ(insert.Run(), "");
  insert.BindInteger(1, 1);
  insert.BindText(2, "01101");
  insert.BindText(3, "x");
  EXPECT_EQ(insert.Run(), "");
  insert.Close();
  connection.Close();

  // A second creation keeps what is there.
  ASSERT_EQ(CreateCityDatabase(File(), "tv5820"), "");
  connection.SetDatabase(File(), "tv5820");
  TDbQuery select(connection);
  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(select.Select("SELECT AreaID, CityID, CityName FROM T02_CITY ORDER BY AreaID;", rows),
            "");
  EXPECT_EQ(rows,
            (std::vector<std::vector<std::string>>{{"1", "01101", "x"}, {"13", "13101", chiyoda}}));
}

TEST_F(CityDatabaseTest, FirstStatementReportsWhatCannotBeOpened) {
  ASSERT_EQ(CreateCityDatabase(File(), "tv5820"), "");
  WriteBytes(folder_.Db() / "plain.db", std::string(4096, 'x'));
  struct Case {
    const char* name;
    std::filesystem::path file;
    const char* password;
  };
  const Case cases[] = {
      {"wrong password", File(), "other"},
      {"not a database", folder_.Db() / "plain.db", "tv5820"},
      {"missing file", folder_.Db() / "missing.db", "tv5820"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDbConnection connection;
    connection.SetDatabase(c.file, c.password);
    EXPECT_NE(connection.Exec("SELECT count(*) FROM T02_CITY;"), "");
    EXPECT_FALSE(connection.Connected());
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Db() / "missing.db")) << "opening never creates";
  EXPECT_NE(CreateCityDatabase(File(), "other"), "") << "an existing file is not replaced";
}

TEST_F(CityDatabaseTest, InitDbProgram) {
  struct Case {
    const char* name;
    QStringList arguments;
    int exitCode;
  };
  const QString file = QString::fromStdString(File().string());
  const Case cases[] = {
      {"creates", {file}, 0},
      {"already there", {file, QStringLiteral("tv5820")}, 0},
      {"other password", {file, QStringLiteral("other")}, 1},
      {"no path", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess program;
    program.start(QStringLiteral(TOVANEL_INITDB_PROGRAM), c.arguments);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), c.exitCode);
  }
  TDbConnection connection;
  connection.SetDatabase(File(), "tv5820");
  EXPECT_EQ(connection.Exec("SELECT count(*) FROM T02_CITY;"), "");
}

}  // namespace
}  // namespace tovanel::testing
