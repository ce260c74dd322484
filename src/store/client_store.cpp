#include "store/client_store.h"

#include <system_error>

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
        throw StoreError("cannot create the database directory " + core::path_to_utf8(directory) +
                         ": " + error.message());
    }
    return directory;
}

crypto::CredentialCrypto open_crypto(const fs::path& directory) {
    try {
        return crypto::CredentialCrypto(directory);
    } catch (const crypto::CryptoError& error) {
        throw StoreError(error.what());
    }
}

}  // namespace

ClientStore::ClientStore(fs::path db_path)
    : db_path_(std::move(db_path)), crypto_(open_crypto(database_directory(db_path_))) {
    try {
        StoreConnection connection(db_path_, StoreConnection::Mode::write);
        create_open_time_schema(connection);
        connection.commit();
    } catch (const SQLite::Exception& error) {
        throw StoreError("cannot open the database " + core::path_to_utf8(db_path_) + ": " +
                         error.what());
    }
}

std::string ClientStore::get_setting(const std::string& key,
                                     const std::string& default_value) const {
    StoreConnection connection(db_path_, StoreConnection::Mode::read);
    SQLite::Statement query = connection.prepare("SELECT value FROM settings WHERE key = ?");
    query.bind(1, key);
    std::optional<std::string> value = first_text(query);
    connection.commit();
    return value ? *value : default_value;
}

void ClientStore::set_setting(const std::string& key, const std::string& value) const {
    StoreConnection connection(db_path_, StoreConnection::Mode::write);
    SQLite::Statement statement = connection.prepare(
        "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
        "excluded.value");
    statement.bind(1, key);
    statement.bind(2, value);
    statement.exec();
    connection.commit();
}

}  // namespace kestrova::store
