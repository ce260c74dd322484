#include "store/store_connection.h"

#include "core/paths.h"

namespace kestrova::store {

StoreConnection::StoreConnection(const std::filesystem::path& db_path, Mode mode)
    : db_(core::path_to_utf8(db_path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
          BUSY_TIMEOUT_MS),
      transaction_(db_, mode == Mode::write ? SQLite::TransactionBehavior::IMMEDIATE
                                            : SQLite::TransactionBehavior::DEFERRED) {}

std::optional<std::string> first_text(SQLite::Statement& statement) {
    if (!statement.executeStep()) return std::nullopt;
    return statement.getColumn(0).getString();
}

}  // namespace kestrova::store
