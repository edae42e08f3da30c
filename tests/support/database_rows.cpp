/*
 * Runs one SQL statement on the connection's raw handle and collects every result row as strings,
 * one per column. A failure to get the handle, to prepare the statement, or at any step returns an
 * Error in place of the rows.
 */
#include "tests/support/database_rows.h"

// Defined before the include so that the SQLCipher header also declares its codec functions.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <memory>

namespace tovanel::testing {
namespace {

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

Result<DbRows> SelectRows(TDbConnection& connection, std::string_view sql) {
  Result<sqlite3*> db = connection.Handle();
  if (!db) return db.Err();
  sqlite3_stmt* raw = nullptr;
  const int prepared =
      sqlite3_prepare_v2(db.Value(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  // Taking ownership before the status check finalizes the statement on every return. Finalizing a
  // null statement after a failed prepare is a no-op.
  const std::unique_ptr<sqlite3_stmt, Finalizer> statement(raw);
  if (prepared != SQLITE_OK) return Error{sqlite3_errmsg(db.Value())};
  const int columns = sqlite3_column_count(raw);
  DbRows rows;
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      // A NULL value gives a null pointer and 0 bytes, which becomes an empty string.
      const auto* text = sqlite3_column_text(raw, column);
      const int size = sqlite3_column_bytes(raw, column);
      row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                       static_cast<std::size_t>(size));
    }
  }
  // A step error drops the rows gathered so far.
  if (result != SQLITE_DONE) return Error{sqlite3_errmsg(db.Value())};
  return rows;
}

}  // namespace tovanel::testing
