#include "store/client_store.h"

#include <system_error>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "crypto/crypto_error.h"
#include "store/schema.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

namespace fs = std::filesystem;

fs::path database_directory(const fs::path& db_path) {
    fs::path directory = db_path.parent_path();
    if (directory.empty()) directory = ".";
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        spdlog::error("cannot create the data directory {}: {}", core::path_to_utf8(directory),
                      error.message());
        throw StoreError("无法创建数据目录 " + core::path_to_utf8(directory) +
                         "，请检查该位置是否可写。");
    }
    return directory;
}

crypto::CredentialCrypto open_crypto(const fs::path& directory) {
    try {
        return crypto::CredentialCrypto(directory);
    } catch (const crypto::CryptoError& error) {
        spdlog::error("{}", error.what());
        throw StoreError("无法读取密钥文件 " +
                         core::path_to_utf8(directory / crypto::CredentialCrypto::KEY_FILE_NAME) +
                         "，请确认它是数据目录中未被改动的文件。");
    }
}

// WAL lets readers work beside a writer. The mode is kept in the file, and cannot change inside a
// transaction, so it is set on a connection of its own.
void use_write_ahead_log(const fs::path& db_path) {
    SQLite::Database db(core::path_to_utf8(db_path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                        BUSY_TIMEOUT_MS);
    db.exec("PRAGMA journal_mode = WAL");
}

}  // namespace

ClientStore::ClientStore(fs::path db_path)
    : db_path_(std::move(db_path)), crypto_(open_crypto(database_directory(db_path_))) {
    try {
        use_write_ahead_log(db_path_);
        StoreConnection connection(db_path_, StoreConnection::Mode::write);
        create_open_time_schema(connection);
        connection.commit();
    } catch (const SQLite::Exception& error) {
        spdlog::error("cannot open the database {}: {}", core::path_to_utf8(db_path_),
                      error.what());
        throw StoreError("无法打开本地数据库 " + core::path_to_utf8(db_path_) +
                         "，请检查数据目录是否可写、磁盘空间是否充足，以及该文件是否完好。");
    }
}

std::string ClientStore::get_setting(const std::string& key,
                                     const std::string& default_value) const {
    const std::optional<std::string> value =
        read_transaction(db_path_, "get_setting", [&](StoreConnection& connection) {
            SQLite::Statement query =
                connection.prepare("SELECT value FROM settings WHERE key = ?");
            query.bind(1, key);
            return first_text(query);
        });
    return value ? *value : default_value;
}

void ClientStore::set_setting(const std::string& key, const std::string& value) const {
    write_transaction(db_path_, "set_setting", [&](StoreConnection& connection) {
        SQLite::Statement statement = connection.prepare(
            "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET "
            "value = excluded.value");
        statement.bind(1, key);
        statement.bind(2, value);
        statement.exec();
    });
}

}  // namespace kestrova::store
