// The city database db/qrn_data.db: a SQLCipher file keyed with the [Database] Password.
// TDbConnection is the window's Adocn; TDbQuery runs prepared statements. Every failure is an Error
// whose message names what failed, followed by the database layer's own text.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tovanel {

class TDbConnection {
 public:
  TDbConnection() = default;
  TDbConnection(const TDbConnection&) = delete;
  TDbConnection& operator=(const TDbConnection&) = delete;

  // The file and its key; nothing is opened until the first statement.
  void SetDatabase(std::filesystem::path file, std::string password);
  bool Connected() const { return db_ != nullptr; }
  void Close() { db_.reset(); }

  // Runs the statements.
  Result<void> Exec(std::string_view sql);
  // The open handle, opening the file on first use.
  Result<sqlite3*> Handle();

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  Result<void> Open();

  std::filesystem::path file_;
  std::string password_;
  std::unique_ptr<sqlite3, Closer> db_;
};

// One transaction: what runs between Begin and Commit lands as a whole or not at all. Left
// without Commit (an error, a stop request, an exception) it rolls back.
class TDbTransaction {
 public:
  explicit TDbTransaction(TDbConnection& connection) : connection_(connection) {}
  ~TDbTransaction() { Rollback(); }
  TDbTransaction(const TDbTransaction&) = delete;
  TDbTransaction& operator=(const TDbTransaction&) = delete;

  Result<void> Begin();
  Result<void> Commit();
  void Rollback();

 private:
  TDbConnection& connection_;
  bool open_ = false;
};

class TDbQuery {
 public:
  explicit TDbQuery(TDbConnection& connection) : connection_(connection) {}

  // Compiles one statement for repeated runs.
  Result<void> Prepare(std::string_view sql);
  // Binds a value to the 1-based parameter of the prepared statement.
  Result<void> BindInteger(int position, long long value);
  Result<void> BindText(int position, std::string_view text);
  // Runs the prepared statement with its bound values and makes it ready for the next ones.
  Result<void> Run();
  void Close() { statement_.reset(); }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  Result<void> Bound(int code);

  TDbConnection& connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// Creates the file, keyed with password, holding an empty table
// T02_CITY (AreaID INTEGER, CityID TEXT, CityName TEXT). An existing file is only checked: it
// must open with the password and gets the table if it lacks it.
Result<void> CreateCityDatabase(const std::filesystem::path& file, const std::string& password);

}  // namespace tovanel
