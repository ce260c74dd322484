#include "store/store_connection.h"

#include <spdlog/spdlog.h>

#include "core/paths.h"

namespace kestrova::store {

StoreConnection::StoreConnection(const std::filesystem::path& db_path, Mode mode)
    : db_(core::path_to_utf8(db_path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
          BUSY_TIMEOUT_MS) {
    begin(mode);
}

void StoreConnection::begin(Mode mode) {
    transaction_.emplace(db_, mode == Mode::write ? SQLite::TransactionBehavior::IMMEDIATE
                                                  : SQLite::TransactionBehavior::DEFERRED);
}

void StoreConnection::commit() {
    transaction_->commit();
    transaction_.reset();
}

std::optional<std::string> first_text(SQLite::Statement& statement) {
    if (!statement.executeStep()) return std::nullopt;
    return statement.getColumn(0).getString();
}

StoreError store_failure(const std::filesystem::path& db_path, const char* operation,
                         const std::exception& cause) {
    std::filesystem::path directory = db_path.parent_path();
    if (directory.empty()) directory = ".";
    spdlog::error("store operation {} failed on {}: {}", operation, core::path_to_utf8(db_path),
                  cause.what());
    return StoreError("本地数据读写失败，请检查数据目录 " + core::path_to_utf8(directory) +
                      " 是否可写、磁盘空间是否充足，然后重试。");
}

}  // namespace kestrova::store
