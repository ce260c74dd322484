#include "store_test_support.h"

#include <SQLiteCpp/Statement.h>

#include "core/paths.h"

namespace kestrova::store::testing {

SQLite::Database StoreFixture::raw() const {
    return SQLite::Database(core::path_to_utf8(db_path()), SQLite::OPEN_READWRITE, 5000);
}

std::vector<std::string> table_names(const std::filesystem::path& db_path) {
    SQLite::Database db(core::path_to_utf8(db_path), SQLite::OPEN_READONLY);
    SQLite::Statement query(
        db,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name");
    std::vector<std::string> names;
    while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    return names;
}

std::vector<std::string> column_names(const std::filesystem::path& db_path,
                                      const std::string& table) {
    SQLite::Database db(core::path_to_utf8(db_path), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    std::vector<std::string> names;
    while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    return names;
}

}  // namespace kestrova::store::testing
