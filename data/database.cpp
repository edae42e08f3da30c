/*
 * Wraps an encrypted SQLite database through SQLCipher. TDbConnection opens and keys the file on
 * first use, TDbTransaction brackets writes with BEGIN IMMEDIATE and COMMIT or ROLLBACK, and
 * TDbQuery prepares one statement that is bound and run once per row. Every failure comes back as
 * a Result error carrying the database layer's own text. CreateCityDatabase makes and keys a new
 * file when none exists, then creates the city table through an ordinary connection.
 */
#include "data/database.h"

// Defined before the include so that the header declares sqlite3_key.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace tovanel {
namespace {

constexpr std::string_view kCreateCityTable =
    "CREATE TABLE IF NOT EXISTS T02_CITY (AreaID INTEGER, CityID TEXT, CityName TEXT);";

// The layer's own text of a failure; sqlite3_errmsg alone says "not an error" for a call that
// failed without setting it.
std::string LayerText(sqlite3* db, int code) {
  if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

Error OpenError(const std::filesystem::path& file, const std::string& detail) {
  return Error{"データベース " + file.string() + " を開けませんでした: " + detail};
}

Error StatementError(const std::string& detail) {
  return Error{"データベースの処理に失敗しました: " + detail};
}

Error EmptyPassword(const std::filesystem::path& file) {
  return Error{"データベース " + file.string() +
               " のパスワードが空です。db/qrn.ini の [Database] Password を設定してください。"};
}

// Keys a freshly opened handle; the key must be set before the first page is read or written.
Result<void> Key(sqlite3* db, const std::filesystem::path& file, const std::string& password) {
  if (password.empty()) return EmptyPassword(file);
  const int keyed = sqlite3_key(db, password.data(), static_cast<int>(password.size()));
  if (keyed != SQLITE_OK) return OpenError(file, LayerText(db, keyed));
  return {};
}

}  // namespace

void TDbConnection::Closer::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void TDbConnection::SetDatabase(std::filesystem::path file, std::string password) {
  // Dropping the handle makes the next Handle call open the new file with the new password.
  db_.reset();
  file_ = std::move(file);
  password_ = std::move(password);
}

Result<void> TDbConnection::Open() {
  if (file_.empty()) return Error{"データベースのファイルが設定されていません。"};
  if (password_.empty()) return EmptyPassword(file_);
  sqlite3* raw = nullptr;
  // The file must exist: opening never creates an empty database.
  const int opened = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned even when opening fails, because SQLite can return a handle alongside an error, and that
  // handle still needs closing.
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (opened != SQLITE_OK) return OpenError(file_, LayerText(raw, opened));
  // Keyed right after opening, before any statement reads a page.
  if (Result<void> keyed = Key(raw, file_, password_); !keyed) return keyed;
  // A wrong key or a file that is no database only shows on the first read.
  const int checked =
      sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  if (checked != SQLITE_OK) return OpenError(file_, LayerText(raw, checked));
  // Only a handle that passed the check is kept; on any failure the local owner closes it.
  db_ = std::move(db);
  return {};
}

Result<sqlite3*> TDbConnection::Handle() {
  // Opened lazily, so a failed open is tried again on every later call.
  if (!db_) {
    if (Result<void> opened = Open(); !opened) return opened.Err();
  }
  return db_.get();
}

Result<void> TDbConnection::Exec(std::string_view sql) {
  Result<sqlite3*> db = Handle();
  if (!db) return db.Err();
  const std::string text(sql);
  char* message = nullptr;
  const int result = sqlite3_exec(db.Value(), text.c_str(), nullptr, nullptr, &message);
  if (result == SQLITE_OK) return {};
  // The message sqlite3_exec allocated is preferred and is freed here; sqlite3_free accepts null.
  const std::string detail = message != nullptr ? message : sqlite3_errstr(result);
  sqlite3_free(message);
  return StatementError(detail);
}

Result<void> TDbTransaction::Begin() {
  // A second Begin on an open transaction does nothing.
  if (open_) return {};
  // IMMEDIATE takes the write lock at the start, so a competing writer makes Begin fail rather
  // than a later insert.
  if (Result<void> begun = connection_.Exec("BEGIN IMMEDIATE"); !begun) return begun;
  open_ = true;
  return {};
}

Result<void> TDbTransaction::Commit() {
  if (!open_) return StatementError("no transaction is open");
  Result<void> committed = connection_.Exec("COMMIT");
  if (committed) open_ = false;
  return committed;  // a failed commit is rolled back by Rollback or the destructor
}

void TDbTransaction::Rollback() {
  if (!open_) return;
  // Cleared first, so a failed ROLLBACK is not tried again.
  open_ = false;
  (void)connection_.Exec("ROLLBACK");  // the database drops an open transaction on close anyway
}

void TDbQuery::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Result<void> TDbQuery::Prepare(std::string_view sql) {
  // Any earlier statement is finalized first, so a failed Prepare leaves none prepared.
  statement_.reset();
  Result<sqlite3*> db = connection_.Handle();
  if (!db) return db.Err();
  sqlite3_stmt* raw = nullptr;
  const int result =
      sqlite3_prepare_v2(db.Value(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  statement_.reset(raw);
  if (result != SQLITE_OK) return StatementError(LayerText(db.Value(), result));
  return {};
}

Result<void> TDbQuery::Bound(int code) {
  if (code == SQLITE_OK) return {};
  return StatementError(LayerText(sqlite3_db_handle(statement_.get()), code));
}

Result<void> TDbQuery::BindInteger(int position, long long value) {
  if (!statement_) return StatementError("no statement is prepared");
  return Bound(sqlite3_bind_int64(statement_.get(), position, value));
}

Result<void> TDbQuery::BindText(int position, std::string_view text) {
  if (!statement_) return StatementError("no statement is prepared");
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view's storage need not outlive the call;
  // the ToUtf8 temporaries in InsertCities rely on this.
  return Bound(sqlite3_bind_text(statement_.get(), position, text.data(),
                                 static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

Result<void> TDbQuery::Run() {
  if (!statement_) return StatementError("no statement is prepared");
  int result = SQLITE_ROW;
  while (result == SQLITE_ROW) result = sqlite3_step(statement_.get());
  std::string error;
  // The message is read before the reset and the clearing, which let the same statement be bound
  // and run again for the next row.
  if (result != SQLITE_DONE) error = sqlite3_errmsg(sqlite3_db_handle(statement_.get()));
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
  if (!error.empty()) return StatementError(error);
  return {};
}

Result<void> CreateCityDatabase(const std::filesystem::path& file, const std::string& password) {
  if (password.empty()) return EmptyPassword(file);
  std::error_code ignored;
  // An existing file is neither created nor keyed here; the connection's Open below checks its
  // key.
  if (!std::filesystem::exists(file, ignored)) {
    sqlite3* raw = nullptr;
    const int created =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, void (*)(sqlite3*)> db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
    if (created != SQLITE_OK) return OpenError(file, LayerText(raw, created));
    if (Result<void> keyed = Key(raw, file, password); !keyed) return keyed;
  }
  TDbConnection connection;
  connection.SetDatabase(file, password);
  // Goes through Handle, so the file is opened, keyed and checked like any other before the table
  // is made, and IF NOT EXISTS leaves an existing table as it is.
  return connection.Exec(kCreateCityTable);
}

}  // namespace tovanel
