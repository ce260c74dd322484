#pragma once

#include <filesystem>
#include <string>

#include "crypto/credential_crypto.h"
#include "store/store_error.h"
#include "store/store_values.h"

namespace kestrova::store {

// The login session kept in the settings; password and device token in clear here, encrypted
// in the database.
struct SessionRecord {
    std::string base_url;
    std::string username;
    std::string password;
    std::string remember_password;
    std::string device_id;
    std::string device_token;
    std::string account_name;

    bool logged_in() const { return !device_id.empty() && !device_token.empty(); }
};

struct TaxConfig {
    std::string province;
    std::string tax_url;
};

// The client's single access point to client.db. It holds no open connection: every operation
// opens its own, runs in one transaction and closes it, so any thread may call it and any number
// of stores may be open on one file.
class ClientStore {
  public:
    // Creates the directory and the key file when missing, then the schema and its migrations.
    // A damaged database or key file throws StoreError naming the file and changes neither.
    explicit ClientStore(std::filesystem::path db_path);

    const std::filesystem::path& db_path() const { return db_path_; }

    // Settings (every value is text).
    std::string get_setting(const std::string& key, const std::string& default_value = "") const;
    void set_setting(const std::string& key, const std::string& value) const;

    // Session and identity.
    void save_session(const std::string& base_url, const std::string& username,
                      const std::string& password, const std::string& device_id,
                      const std::string& device_token, const std::string& account_name,
                      bool remember_password) const;
    SessionRecord load_session() const;
    void clear_session(bool clear_saved_password = false) const;
    std::string get_or_create_device_uid() const;
    void save_tax_config(const std::string& province, const std::string& tax_url) const;
    TaxConfig load_tax_config() const;

  private:
    std::filesystem::path db_path_;
    crypto::CredentialCrypto crypto_;
};

}  // namespace kestrova::store
