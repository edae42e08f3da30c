/*
 * Wraps the SQLCipher city database. TDbConnection stores a file and a key and opens the database
 * lazily on the first Handle call. The open requires an existing file, applies the key and checks
 * it with a read. TDbQuery compiles statements on that connection: Prepare, Bind and Run are used
 * for repeated inserts, while Select prepares, collects every row as text and finalizes.
 * CreateCityDatabase creates and keys a missing file, then makes sure the table exists through a
 * fresh connection.
 */
#include "app/database.h"

// The macro must be defined before the header so that sqlite3_key is declared.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace tovanel {
namespace {

// With a handle the connection's own message is used; without one, the generic text for the result
// code.
std::string ErrorText(sqlite3* db, int code) {
  if (db != nullptr) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

constexpr std::string_view kCreateCityTable =
    "CREATE TABLE IF NOT EXISTS T02_CITY (AreaID INTEGER, CityID TEXT, CityName TEXT);";

}  // namespace

void TDbConnection::Closer::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void TDbConnection::SetDatabase(std::filesystem::path file, std::string password) {
  // Closing here means the next statement reopens the database with the new file and key.
  db_.reset();
  file_ = std::move(file);
  password_ = std::move(password);
}

std::string TDbConnection::Open() {
  if (file_.empty()) return "no database file is set";
  sqlite3* raw = nullptr;
  // The file must exist: opening never creates an empty database.
  const int opened = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // The handle is owned before the result is checked, because SQLite may return a handle even when
  // the open fails, and it must be closed.
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (opened != SQLITE_OK) return ErrorText(raw, opened);
  if (sqlite3_key(raw, password_.data(), static_cast<int>(password_.size())) != SQLITE_OK) {
    return ErrorText(raw, SQLITE_ERROR);
  }
  // A wrong key or a file that is no database only shows on the first read.
  const int checked =
      sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  if (checked != SQLITE_OK) return ErrorText(raw, checked);
  // The handle is kept only after every check passes, so a failed open leaves Connected() false
  // and the next Handle call tries again.
  db_ = std::move(db);
  return {};
}

sqlite3* TDbConnection::Handle(std::string& error) {
  if (!db_) error = Open();
  return db_.get();
}

std::string TDbConnection::Exec(std::string_view sql) {
  std::string error;
  sqlite3* db = Handle(error);
  if (db == nullptr) return error;
  const std::string text(sql);
  char* message = nullptr;
  const int result = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
  if (result == SQLITE_OK) return {};
  // SQLite allocates the message, so it is copied and then freed; freeing a null message does
  // nothing.
  error = message != nullptr ? message : sqlite3_errstr(result);
  sqlite3_free(message);
  return error;
}

void TDbQuery::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

std::string TDbQuery::Prepare(std::string_view sql) {
  // The previous statement is finalized first, so a failed prepare leaves no statement and the
  // Bind calls and Run do nothing.
  statement_.reset();
  std::string error;
  sqlite3* db = connection_.Handle(error);
  if (db == nullptr) return error;
  sqlite3_stmt* raw = nullptr;
  const int result =
      sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  statement_.reset(raw);
  if (result != SQLITE_OK) return ErrorText(db, result);
  return {};
}

void TDbQuery::BindInteger(int position, long long value) {
  if (statement_) sqlite3_bind_int64(statement_.get(), position, value);
}

void TDbQuery::BindText(int position, std::string_view text) {
  if (statement_) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view only needs to live for this call.
    sqlite3_bind_text(statement_.get(), position, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
}

std::string TDbQuery::Run() {
  if (!statement_) return "no statement is prepared";
  int result = SQLITE_ROW;
  while (result == SQLITE_ROW) result = sqlite3_step(statement_.get());
  std::string error;
  if (result != SQLITE_DONE) error = sqlite3_errmsg(sqlite3_db_handle(statement_.get()));
  // Resetting and clearing the bindings readies the statement for the next set of values; a
  // parameter left unbound is NULL.
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
  return error;
}

std::string TDbQuery::Select(std::string_view sql, std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  if (std::string error = Prepare(sql); !error.empty()) return error;
  sqlite3_stmt* statement = statement_.get();
  const int columns = sqlite3_column_count(statement);
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      const auto* text = sqlite3_column_text(statement, column);
      const int size = sqlite3_column_bytes(statement, column);
      // A NULL column becomes an empty string. The byte count keeps any embedded zero bytes.
      row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                       static_cast<std::size_t>(size));
    }
  }
  std::string error;
  if (result != SQLITE_DONE) error = sqlite3_errmsg(sqlite3_db_handle(statement));
  // Select finalizes its statement, so a statement prepared earlier on this query is gone
  // afterwards.
  statement_.reset();
  return error;
}

std::string CreateCityDatabase(const std::filesystem::path& file, const std::string& password) {
  std::error_code ignored;
  // An error while checking existence counts as a missing file.
  if (!std::filesystem::exists(file, ignored)) {
    sqlite3* raw = nullptr;
    const int created =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // This handle closes on return; the table is written through the connection below, which
    // applies the same key again.
    std::unique_ptr<sqlite3, void (*)(sqlite3*)> db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
    if (created != SQLITE_OK) return ErrorText(raw, created);
    // The key must be set before the first page is written.
    if (sqlite3_key(raw, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
      return ErrorText(raw, SQLITE_ERROR);
    }
  }
  TDbConnection connection;
  connection.SetDatabase(file, password);
  // Opening checks the password before anything is written, and IF NOT EXISTS leaves an existing
  // table untouched.
  return connection.Exec(kCreateCityTable);
}

}  // namespace tovanel
