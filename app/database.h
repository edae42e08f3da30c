// The city database db/qrn_data.db: a SQLCipher file keyed with the [Database] Password.
// TDbConnection is the window's Adocn, TDbQuery its Adoqry.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

  // Runs the statements; "" on success, else the error text.
  std::string Exec(std::string_view sql);
  // The open handle, opening the file on first use; nullptr with error set on failure.
  sqlite3* Handle(std::string& error);

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::string Open();

  std::filesystem::path file_;
  std::string password_;
  std::unique_ptr<sqlite3, Closer> db_;
};

class TDbQuery {
 public:
  explicit TDbQuery(TDbConnection& connection) : connection_(connection) {}

  // Compiles one statement for repeated runs; "" on success, else the error text.
  std::string Prepare(std::string_view sql);
  // Binds a value to the 1-based parameter of the prepared statement.
  void BindInteger(int position, long long value);
  void BindText(int position, std::string_view text);
  // Runs the prepared statement with its bound values and makes it ready for the next ones.
  std::string Run();
  // Runs a query and returns its rows as text; "" on success, else the error text.
  std::string Select(std::string_view sql, std::vector<std::vector<std::string>>& rows);
  void Close() { statement_.reset(); }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };

  TDbConnection& connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// Creates the file, keyed with password, holding an empty table
// T02_CITY (AreaID INTEGER, CityID TEXT, CityName TEXT). An existing file is only checked: it
// must open with the password and gets the table if it lacks it. "" on success, else the error.
std::string CreateCityDatabase(const std::filesystem::path& file, const std::string& password);

}  // namespace tovanel
