#include "store/settings_batch.h"

#include "store/store_connection.h"

namespace kestrova::store {

SettingValues read_settings(const std::filesystem::path& db_path,
                            const std::vector<std::string>& keys) {
    return read_transaction(db_path, "read_settings", [&](StoreConnection& connection) {
        SQLite::Statement query = connection.prepare("SELECT value FROM settings WHERE key = ?");
        SettingValues values;
        for (const std::string& key : keys) {
            query.bind(1, key);
            if (std::optional<std::string> value = first_text(query))
                values.emplace(key, std::move(*value));
            query.reset();
        }
        return values;
    });
}

void write_settings(const std::filesystem::path& db_path,
                    const std::vector<std::pair<std::string, std::string>>& values) {
    write_transaction(db_path, "write_settings", [&](StoreConnection& connection) {
        SQLite::Statement upsert = connection.prepare(
            "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET "
            "value = excluded.value");
        for (const auto& [key, value] : values) {
            upsert.bind(1, key);
            upsert.bind(2, value);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::string value_of(const SettingValues& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? "" : found->second;
}

}  // namespace kestrova::store
