#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::crypto {

// The Fernet token format: version byte 0x80, 64-bit big-endian time stamp, 128-bit IV,
// AES-128-CBC cipher text with PKCS#7 padding, HMAC-SHA256 over all of it; URL-safe Base64.
class Fernet {
  public:
    static constexpr std::size_t KEY_BYTES = 32;
    static constexpr std::size_t IV_BYTES = 16;

    // key_text: the URL-safe Base64 text of 32 bytes (44 characters). Throws CryptoError otherwise;
    // the message never contains the key.
    explicit Fernet(std::string_view key_text);

    // A new key text from the secure random source.
    static std::string generate_key();

    // A token with a fresh random IV and the current time.
    std::string encrypt(std::string_view plaintext) const;

    // A token with the given IV and time stamp (seconds since 1970), for reproducible tokens.
    std::string encrypt(std::string_view plaintext, std::string_view iv,
                        std::uint64_t timestamp) const;

    // The plain bytes, or nullopt for anything that is not a valid token of this key.
    // The token's age is not checked.
    std::optional<std::string> decrypt(std::string_view token) const;

  private:
    std::string signing_key_;
    std::string encryption_key_;
};

}  // namespace kestrova::crypto
