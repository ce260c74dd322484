#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "store/store_error.h"

namespace kestrova::store {

// How long a statement waits for a lock held by another connection before it fails.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// The pause between two transactions of a long write, in which a waiting writer takes the lock
// (its busy handler looks every millisecond).
inline constexpr std::chrono::milliseconds CHUNK_PAUSE{1};
// How long one transaction of a long write aims to hold the write lock: a writer that arrives
// meanwhile waits about this long at most. Measured with bench/store/task_merge_bench.cpp (10,000
// tasks into 100,000): 1 ms pauses with 20 ms chunks kept an approval's longest wait at 22 ms for
// 1.46x raw SQLite; 3 ms pauses cost 1.74x, 40 ms chunks let the wait reach 38 ms for no gain.
inline constexpr std::chrono::milliseconds CHUNK_BUDGET{20};

// One store operation: a new connection, one transaction, closed at scope end. commit() must be
// called for the work to count; leaving the scope without it (an error) rolls everything back.
//
// The database runs in WAL mode, so a read transaction never waits for a writer and never takes
// the write lock. Writers take the write lock when the transaction begins (BEGIN IMMEDIATE), so a
// read-modify-write operation never has to upgrade a read lock, which SQLite would refuse at once
// instead of waiting.
class StoreConnection {
  public:
    enum class Mode { read, write };
    // How pages come from the file: copied page by page into the connection's cache (every
    // connection starts with an empty one), or read straight from a memory map of the file, which
    // pays off for reads that walk many pages (a deep history page).
    enum class PageAccess { copied, mapped };

    StoreConnection(const std::filesystem::path& db_path, Mode mode,
                    PageAccess access = PageAccess::copied);

    SQLite::Database& db() { return db_; }
    SQLite::Statement prepare(const std::string& sql) { return SQLite::Statement(db_, sql); }
    void execute(const std::string& sql) { db_.exec(sql); }

    void commit();
    // A further transaction on the same connection, after commit() (long writes in steps).
    void begin(Mode mode);

  private:
    SQLite::Database db_;
    std::optional<SQLite::Transaction> transaction_;
};

// The text of column 0 of the first row, or nullopt when the statement gives no row.
std::optional<std::string> first_text(SQLite::Statement& statement);

// A failed database operation as the user sees it: in Chinese, naming the data directory; the
// operation and SQLite's own text go to the log.
StoreError store_failure(const std::filesystem::path& db_path, const char* operation,
                         const std::exception& cause);

// Runs work(connection) in one transaction of the given mode and commits it; answers what work
// answers. A database failure becomes store_failure; a StoreError of the work passes unchanged.
template <typename Work>
auto run_in_transaction(const std::filesystem::path& db_path, StoreConnection::Mode mode,
                        const char* operation, Work&& work,
                        StoreConnection::PageAccess access = StoreConnection::PageAccess::copied) {
    try {
        StoreConnection connection(db_path, mode, access);
        if constexpr (std::is_void_v<std::invoke_result_t<Work&, StoreConnection&>>) {
            work(connection);
            connection.commit();
        } else {
            auto result = work(connection);
            connection.commit();
            return result;
        }
    } catch (const SQLite::Exception& error) {
        throw store_failure(db_path, operation, error);
    }
}

// The items of the next chunk of a long write: as many as the last chunk's pace fits into
// CHUNK_BUDGET, from 1 to max_items.
std::size_t next_chunk_items(std::size_t last_items, std::chrono::steady_clock::duration last_took,
                             std::size_t max_items);

// Runs work(connection, first, last) for the ranges [first, last) of count items in write
// transactions on one connection, committing each. A transaction takes as many items as fit into
// CHUNK_BUDGET at the pace of the one before (the first takes first_items, none more than
// max_items). Between two transactions the write lock is free, so a long write never keeps another
// writer waiting for long; a failure keeps the chunks committed before it.
template <typename Work>
void write_in_chunks(const std::filesystem::path& db_path, const char* operation, std::size_t count,
                     std::size_t first_items, std::size_t max_items, Work&& work) {
    if (count == 0) return;
    try {
        StoreConnection connection(db_path, StoreConnection::Mode::write);
        std::size_t items = std::clamp<std::size_t>(first_items, 1, max_items);
        for (std::size_t first = 0; first < count;) {
            if (first > 0) {
                // Room for a waiting writer (it looks for the lock every millisecond).
                std::this_thread::sleep_for(CHUNK_PAUSE);
                connection.begin(StoreConnection::Mode::write);
            }
            const auto started = std::chrono::steady_clock::now();
            const std::size_t last = std::min(count, first + items);
            work(connection, first, last);
            connection.commit();
            items = next_chunk_items(last - first, std::chrono::steady_clock::now() - started,
                                     max_items);
            first = last;
        }
    } catch (const SQLite::Exception& error) {
        throw store_failure(db_path, operation, error);
    }
}

template <typename Work>
auto read_transaction(const std::filesystem::path& db_path, const char* operation, Work&& work) {
    return run_in_transaction(db_path, StoreConnection::Mode::read, operation,
                              std::forward<Work>(work));
}

// A read transaction over a memory map of the file.
template <typename Work>
auto mapped_read_transaction(const std::filesystem::path& db_path, const char* operation,
                             Work&& work) {
    return run_in_transaction(db_path, StoreConnection::Mode::read, operation,
                              std::forward<Work>(work), StoreConnection::PageAccess::mapped);
}

template <typename Work>
auto write_transaction(const std::filesystem::path& db_path, const char* operation, Work&& work) {
    return run_in_transaction(db_path, StoreConnection::Mode::write, operation,
                              std::forward<Work>(work));
}

}  // namespace kestrova::store
