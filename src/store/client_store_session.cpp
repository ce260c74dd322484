#include <array>

#include "core/text.h"
#include "core/uuid.h"
#include "store/client_store.h"
#include "store/settings_batch.h"
#include "store/store_connection.h"

namespace kestrova::store {

// The seven keys are written, and read, in one transaction, so no reader ever sees a new device id
// beside an old token.
void ClientStore::save_session(const std::string& base_url, const std::string& username,
                               const std::string& password, const std::string& device_id,
                               const std::string& device_token, const std::string& account_name,
                               bool remember_password) const {
    write_settings(db_path_, {{"base_url", base_url},
                              {"username", username},
                              {"password", remember_password ? crypto_.encrypt(password) : ""},
                              {"remember_password", remember_password ? "1" : "0"},
                              {"device_id", device_id},
                              {"device_token", crypto_.encrypt(device_token)},
                              {"account_name", account_name}});
}

SessionRecord ClientStore::load_session() const {
    const SettingValues stored =
        read_settings(db_path_, {"base_url", "username", "password", "remember_password",
                                 "device_id", "device_token", "account_name"});
    SessionRecord session;
    session.base_url = value_of(stored, "base_url");
    session.username = value_of(stored, "username");
    session.password = crypto_.decrypt(value_of(stored, "password"));
    session.remember_password = value_of(stored, "remember_password");
    session.device_id = value_of(stored, "device_id");
    const std::string stored_token = value_of(stored, "device_token");
    session.device_token = crypto_.decrypt(stored_token);
    // Earlier releases kept the token in clear; the next save stores it encrypted.
    if (session.device_token.empty()) session.device_token = stored_token;
    session.account_name = value_of(stored, "account_name");
    return session;
}

void ClientStore::clear_session(bool clear_saved_password) const {
    static constexpr std::array<const char*, 3> LOGIN_KEYS = {"device_id", "device_token",
                                                              "account_name"};
    static constexpr std::array<const char*, 2> SAVED_PASSWORD_KEYS = {"password",
                                                                       "remember_password"};
    write_transaction(db_path_, "clear_session", [&](StoreConnection& connection) {
        SQLite::Statement remove = connection.prepare("DELETE FROM settings WHERE key = ?");
        const auto delete_key = [&remove](const char* key) {
            remove.bind(1, key);
            remove.exec();
            remove.reset();
        };
        for (const char* key : LOGIN_KEYS) delete_key(key);
        if (clear_saved_password) {
            for (const char* key : SAVED_PASSWORD_KEYS) delete_key(key);
        }
    });
}

std::string ClientStore::get_or_create_device_uid() const {
    // Almost always there: read it without the write lock, and write only the first time.
    std::string uid = core::trim(get_setting("device_uid"));
    if (!uid.empty()) return uid;
    return write_transaction(db_path_, "get_or_create_device_uid", [](StoreConnection& connection) {
        SQLite::Statement query =
            connection.prepare("SELECT value FROM settings WHERE key = 'device_uid'");
        std::string stored = core::trim(first_text(query).value_or(""));
        if (!stored.empty()) return stored;
        stored = core::uuid4();
        SQLite::Statement store = connection.prepare(
            "INSERT INTO settings (key, value) VALUES ('device_uid', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        store.bind(1, stored);
        store.exec();
        return stored;
    });
}

void ClientStore::save_tax_config(const std::string& province, const std::string& tax_url) const {
    write_settings(db_path_, {{"tax_province", province}, {"tax_url", tax_url}});
}

model::TaxConfig ClientStore::load_tax_config() const {
    const SettingValues stored = read_settings(db_path_, {"tax_province", "tax_url"});
    return model::TaxConfig{value_of(stored, "tax_province"), value_of(stored, "tax_url")};
}

}  // namespace kestrova::store
