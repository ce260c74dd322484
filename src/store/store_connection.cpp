#include "store/store_connection.h"

#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "core/paths.h"

namespace kestrova::store {

namespace {

// Waits for a lock in steps of a millisecond, for BUSY_TIMEOUT_MS steps at least. SQLite's own
// wait backs off to 100 ms sleeps, so a writer that takes the lock again right after its commit
// (a merge between two of its transactions) would keep a waiting writer out for its whole run.
int wait_for_lock(void*, int attempts) {
    if (attempts >= BUSY_TIMEOUT_MS) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// The largest part of the file a mapped read maps; pages beyond it are copied as usual.
constexpr const char* MAPPED_READ_PRAGMA = "PRAGMA mmap_size = 268435456";

}  // namespace

StoreConnection::StoreConnection(const std::filesystem::path& db_path, Mode mode, PageAccess access)
    : db_(core::path_to_utf8(db_path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    sqlite3_busy_handler(db_.getHandle(), wait_for_lock, nullptr);
    // SQLite writes through ordinary file writes even then; the map serves reads only.
    if (access == PageAccess::mapped) db_.exec(MAPPED_READ_PRAGMA);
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

std::size_t next_chunk_items(std::size_t last_items, std::chrono::steady_clock::duration last_took,
                             std::size_t max_items) {
    const auto took = std::max(last_took, std::chrono::steady_clock::duration(1));
    const double fits = static_cast<double>(last_items) *
                        std::chrono::duration<double>(CHUNK_BUDGET).count() /
                        std::chrono::duration<double>(took).count();
    if (fits >= static_cast<double>(max_items)) return max_items;
    return std::max<std::size_t>(1, static_cast<std::size_t>(fits));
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
