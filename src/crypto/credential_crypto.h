#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "crypto/fernet.h"

namespace kestrova::crypto {

// Encrypts the secrets the store keeps (login password, device token, e-mail passwords) with the
// key in `.secret_key` of the data directory. The key file is created once and never rotated.
class CredentialCrypto {
  public:
    static constexpr const char* KEY_FILE_NAME = ".secret_key";

    // Creates the directory when missing and loads the key, or creates it (mode 0600 where the
    // file system has modes). A key file that cannot be read or holds no valid key throws
    // CryptoError naming the file; the file is left as it is.
    explicit CredentialCrypto(std::filesystem::path data_dir);

    const std::filesystem::path& data_dir() const { return data_dir_; }
    const std::filesystem::path& key_path() const { return key_path_; }

    // Empty text stays empty; otherwise a Fernet token (two encryptions of one text differ).
    std::string encrypt(std::string_view plaintext) const;

    // Empty text, a damaged token, one of another key or one whose content is no UTF-8 text all
    // give the empty string; never throws and checks no token age.
    std::string decrypt(std::string_view ciphertext) const noexcept;

  private:
    std::filesystem::path data_dir_;
    std::filesystem::path key_path_;
    Fernet fernet_;
};

}  // namespace kestrova::crypto
