#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace kestrova::store {

// How long a statement waits for a lock held by another connection before it fails.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// One store operation: a new connection, one transaction, closed at scope end. commit() must be
// called for the work to count; leaving the scope without it (an error) rolls everything back.
//
// Writers take the write lock when the transaction begins (BEGIN IMMEDIATE), so a read-modify-write
// operation never has to upgrade a read lock, which SQLite would refuse at once instead of waiting.
class StoreConnection {
  public:
    enum class Mode { read, write };

    StoreConnection(const std::filesystem::path& db_path, Mode mode);

    SQLite::Database& db() { return db_; }
    SQLite::Statement prepare(const std::string& sql) { return SQLite::Statement(db_, sql); }
    void execute(const std::string& sql) { db_.exec(sql); }

    void commit() { transaction_.commit(); }

  private:
    SQLite::Database db_;
    SQLite::Transaction transaction_;
};

// The text of column 0 of the first row, or nullopt when the statement gives no row.
std::optional<std::string> first_text(SQLite::Statement& statement);

}  // namespace kestrova::store
