#include "store/database_copy.h"

#include <system_error>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>

#include "core/paths.h"
#include "store/store_error.h"

namespace kestrova::store {

namespace fs = std::filesystem;

void copy_database(const fs::path& source, const fs::path& target) {
    fs::path partial = target;
    partial += ".copying";
    std::error_code ignored;
    fs::remove(partial, ignored);
    try {
        {
            // Read-write, so that a log left by a client that ended is read (and kept) too.
            SQLite::Database from(core::path_to_utf8(source), SQLite::OPEN_READWRITE, 5000);
            SQLite::Database to(core::path_to_utf8(partial),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Backup backup(to, from);
            backup.executeStep(-1);
        }
        if (fs::exists(target)) throw StoreError("已存在: " + core::path_to_utf8(target));
        fs::rename(partial, target);
    } catch (const SQLite::Exception& failure) {
        fs::remove(partial, ignored);
        throw StoreError("数据库复制失败: " + std::string(failure.what()));
    } catch (const fs::filesystem_error& failure) {
        fs::remove(partial, ignored);
        throw StoreError("数据库复制失败: " + std::string(failure.what()));
    }
}

}  // namespace kestrova::store
