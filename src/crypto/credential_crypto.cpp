#include "crypto/credential_crypto.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"
#include "core/uuid.h"
#include "crypto/crypto_error.h"

namespace kestrova::crypto {
namespace {

namespace fs = std::filesystem;

std::string read_key_text(const fs::path& key_path) {
    // A folder (or anything else that is no file) in the key's place: reading it would fail with a
    // stream error that names no file.
    std::error_code error;
    if (!fs::is_regular_file(key_path, error))
        throw CryptoError("the key file " + core::path_to_utf8(key_path) + " is not a file");
    std::ifstream file(key_path, std::ios::binary);
    if (!file) throw CryptoError("cannot read the key file " + core::path_to_utf8(key_path));
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw CryptoError("cannot read the key file " + core::path_to_utf8(key_path));
    // A line end added by an editor is not part of the key.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Writes a new key without ever replacing an existing file: the key goes into a private temporary
// file first and is then linked to its name, which fails when another process created the key
// meanwhile (its key then wins). A crash mid-write leaves no half-written key file behind.
void create_key_file(const fs::path& key_path) {
    const fs::path temp_path = key_path.parent_path() / (".secret_key." + core::uuid4() + ".tmp");
    {
        std::ofstream file(temp_path, std::ios::binary | std::ios::trunc);
        if (!file) throw CryptoError("cannot create the key file " + core::path_to_utf8(key_path));
        std::error_code ignored;
        fs::permissions(temp_path, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, ignored);
        file << Fernet::generate_key();
        file.close();
        if (!file) {
            fs::remove(temp_path, ignored);
            throw CryptoError("cannot write the key file " + core::path_to_utf8(key_path));
        }
    }
    std::error_code link_error;
    fs::create_hard_link(temp_path, key_path, link_error);
    if (link_error && !fs::exists(key_path)) {
        // A file system without hard links: fall back to a rename while no key exists.
        std::error_code rename_error;
        fs::rename(temp_path, key_path, rename_error);
        if (rename_error) {
            std::error_code ignored;
            fs::remove(temp_path, ignored);
            throw CryptoError("cannot create the key file " + core::path_to_utf8(key_path) + ": " +
                              rename_error.message());
        }
        return;
    }
    std::error_code ignored;
    fs::remove(temp_path, ignored);
}

Fernet load_or_create_key(const fs::path& data_dir, const fs::path& key_path) {
    std::error_code error;
    fs::create_directories(data_dir, error);
    if (error) {
        throw CryptoError("cannot create the data directory " + core::path_to_utf8(data_dir) +
                          ": " + error.message());
    }
    if (!fs::exists(key_path)) create_key_file(key_path);
    const std::string key_text = read_key_text(key_path);
    try {
        return Fernet(key_text);
    } catch (const CryptoError&) {
        throw CryptoError("the key file " + core::path_to_utf8(key_path) +
                          " does not hold a valid key (expected 44 characters of URL-safe Base64)");
    }
}

}  // namespace

CredentialCrypto::CredentialCrypto(fs::path data_dir)
    : data_dir_(std::move(data_dir)),
      key_path_(data_dir_ / KEY_FILE_NAME),
      fernet_(load_or_create_key(data_dir_, key_path_)) {}

std::string CredentialCrypto::encrypt(std::string_view plaintext) const {
    if (plaintext.empty()) return "";
    return fernet_.encrypt(plaintext);
}

std::string CredentialCrypto::decrypt(std::string_view ciphertext) const noexcept {
    if (ciphertext.empty()) return "";
    try {
        const std::optional<std::string> clear = fernet_.decrypt(ciphertext);
        // The secrets are texts: content that is no UTF-8 counts as a damaged token.
        if (!clear || core::sanitize_utf8(*clear) != *clear) return "";
        return *clear;
    } catch (const std::exception& error) {
        spdlog::warn("credential decryption failed: {}", error.what());
        return "";
    }
}

}  // namespace kestrova::crypto
