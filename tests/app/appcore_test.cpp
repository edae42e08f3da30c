// The keyed city database and the program that creates it. (The single-instance guard is tested
// in tests/data.)
#include <QProcess>

#include <gtest/gtest.h>

#include "data/database.h"
#include "tests/app/window_fixture.h"
#include "tests/support/database_rows.h"

namespace tovanel::testing {
namespace {

using testing::DbRows;
using testing::SelectRows;

// Each test gets a fresh temporary folder, so every database file starts out absent.
class CityDatabaseTest : public ::testing::Test {
 protected:
  // The database sits in the folder's db subfolder under the name the program uses.
  std::filesystem::path File() const { return folder_.Db() / "qrn_data.db"; }
  TempDir folder_;
};

TEST_F(CityDatabaseTest, CreatedKeyedWithTheCityTable) {
  ASSERT_TRUE(CreateCityDatabase(File(), "tv5820"));
  // A plain SQLite file starts with "SQLite format 3", so first bytes that differ show that the
  // file was written with its key.
  EXPECT_NE(ReadFileBytes(File()).substr(0, 15), "SQLite format 3") << "the file is encrypted";

  TDbConnection connection;
  connection.SetDatabase(File(), "tv5820");
  const Result<DbRows> rows = SelectRows(connection, "PRAGMA table_info(T02_CITY);");
  ASSERT_TRUE(rows) << rows.Message();
  std::vector<std::vector<std::string>> columns;
  for (const auto& row : rows.Value()) columns.push_back({row.at(1), row.at(2)});
  EXPECT_EQ(columns, (std::vector<std::vector<std::string>>{
                         {"AreaID", "INTEGER"}, {"CityID", "TEXT"}, {"CityName", "TEXT"}}));
}

TEST_F(CityDatabaseTest, PreparedInsertKeepsShiftJisBytes) {
  ASSERT_TRUE(CreateCityDatabase(File(), "tv5820"));
  TDbConnection connection;
  connection.SetDatabase(File(), "tv5820");
  TDbQuery insert(connection);
  ASSERT_TRUE(insert.Prepare("INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (?, ?, ?);"));
  const std::string chiyoda = "\x90\xe7\x91\xe3\x93\x63\x8b\xe6";  // 千代田区
  // Parameters count from 1. The same prepared statement is bound again and run a second time for
  // the second row.
  ASSERT_TRUE(insert.BindInteger(1, 13));
  ASSERT_TRUE(insert.BindText(2, "13101"));
  ASSERT_TRUE(insert.BindText(3, chiyoda));
  EXPECT_TRUE(insert.Run());
  ASSERT_TRUE(insert.BindInteger(1, 1));
  ASSERT_TRUE(insert.BindText(2, "01101"));
  ASSERT_TRUE(insert.BindText(3, "x"));
  EXPECT_TRUE(insert.Run());
  // The statement and then the connection are closed before the file is created again and
  // reopened.
  insert.Close();
  connection.Close();

  // A second creation keeps what is there.
  ASSERT_TRUE(CreateCityDatabase(File(), "tv5820"));
  connection.SetDatabase(File(), "tv5820");
  // Ordering by AreaID puts row 1 before row 13. Every value comes back as text, and the Shift_JIS
  // name must come back byte for byte.
  const Result<DbRows> rows =
      SelectRows(connection, "SELECT AreaID, CityID, CityName FROM T02_CITY ORDER BY AreaID;");
  ASSERT_TRUE(rows) << rows.Message();
  EXPECT_EQ(rows.Value(),
            (std::vector<std::vector<std::string>>{{"1", "01101", "x"}, {"13", "13101", chiyoda}}));
}

TEST_F(CityDatabaseTest, FirstStatementReportsWhatCannotBeOpened) {
  ASSERT_TRUE(CreateCityDatabase(File(), "tv5820"));
  // A 4096-byte file of 'x' exists but holds no database.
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
    // Each failure must show at the first statement and leave the connection unconnected.
    EXPECT_FALSE(connection.Exec("SELECT count(*) FROM T02_CITY;"));
    EXPECT_FALSE(connection.Connected());
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Db() / "missing.db")) << "opening never creates";
  // Creating over an existing file with another password must fail rather than replace the file.
  EXPECT_FALSE(CreateCityDatabase(File(), "other")) << "an existing file is not replaced";
}

TEST_F(CityDatabaseTest, InitDbProgram) {
  struct Case {
    const char* name;
    QStringList arguments;
    int exitCode;
  };
  const QString file = QString::fromStdString(File().string());
  // The cases run in order on one file. The first creates it, the second finds it with the same
  // password, the third is refused with exit code 1, and the last, given no path, exits with 2.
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
  // The file still opens with its first password, so the refused run left it as it was.
  TDbConnection connection;
  connection.SetDatabase(File(), "tv5820");
  EXPECT_TRUE(connection.Exec("SELECT count(*) FROM T02_CITY;"));
}

}  // namespace
}  // namespace tovanel::testing
