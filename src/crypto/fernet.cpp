#include "crypto/fernet.h"

#include <array>
#include <chrono>
#include <climits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto/base64url.h"
#include "crypto/crypto_error.h"
#include "crypto/secure_random.h"

namespace kestrova::crypto {
namespace {

constexpr unsigned char VERSION_BYTE = 0x80;
constexpr std::size_t HEADER_BYTES = 1 + 8 + Fernet::IV_BYTES;
constexpr std::size_t MAC_BYTES = 32;
constexpr std::size_t BLOCK_BYTES = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(),
             mac.data(), &length) == nullptr) {
        throw CryptoError("HMAC-SHA256 failed");
    }
    return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

// AES-128-CBC with PKCS#7 padding; nullopt when decryption finds bad padding.
std::optional<std::string> aes_128_cbc(bool encrypt, std::string_view key, std::string_view iv,
                                       std::string_view input) {
    if (input.size() > static_cast<std::size_t>(INT_MAX) - BLOCK_BYTES)
        throw CryptoError("input too large");
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes_of(key),
                                      bytes_of(iv), encrypt ? 1 : 0) != 1) {
        throw CryptoError("AES-128-CBC is not available");
    }
    std::string output(input.size() + BLOCK_BYTES, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, bytes_of(input),
                         static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    int last = 0;
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) return std::nullopt;
    output.resize(static_cast<std::size_t>(written + last));
    return output;
}

std::uint64_t unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace

Fernet::Fernet(std::string_view key_text) {
    const std::optional<std::string> key = base64url_decode(key_text);
    if (!key || key->size() != KEY_BYTES) {
        throw CryptoError("not a Fernet key: expected URL-safe Base64 text of 32 bytes");
    }
    signing_key_ = key->substr(0, KEY_BYTES / 2);
    encryption_key_ = key->substr(KEY_BYTES / 2);
}

std::string Fernet::generate_key() { return base64url_encode(secure_random_bytes(KEY_BYTES)); }

std::string Fernet::encrypt(std::string_view plaintext) const {
    return encrypt(plaintext, secure_random_bytes(IV_BYTES), unix_seconds_now());
}

std::string Fernet::encrypt(std::string_view plaintext, std::string_view iv,
                            std::uint64_t timestamp) const {
    if (iv.size() != IV_BYTES) throw CryptoError("Fernet IV must be 16 bytes");
    std::string token;
    token += static_cast<char>(VERSION_BYTE);
    for (int shift = 56; shift >= 0; shift -= 8)
        token += static_cast<char>((timestamp >> shift) & 0xFF);
    token += iv;
    const std::optional<std::string> cipher_text =
        aes_128_cbc(true, encryption_key_, iv, plaintext);
    if (!cipher_text) throw CryptoError("AES-128-CBC encryption failed");
    token += *cipher_text;
    token += hmac_sha256(signing_key_, token);
    return base64url_encode(token);
}

std::optional<std::string> Fernet::decrypt(std::string_view token) const {
    const std::optional<std::string> data = base64url_decode(token);
    if (!data || data->size() < HEADER_BYTES + BLOCK_BYTES + MAC_BYTES) return std::nullopt;
    if (static_cast<unsigned char>((*data)[0]) != VERSION_BYTE) return std::nullopt;
    const std::string_view all(*data);
    const std::string_view signed_part = all.substr(0, all.size() - MAC_BYTES);
    const std::string expected_mac = hmac_sha256(signing_key_, signed_part);
    if (CRYPTO_memcmp(expected_mac.data(), all.data() + signed_part.size(), MAC_BYTES) != 0)
        return std::nullopt;
    const std::string_view cipher_text = signed_part.substr(HEADER_BYTES);
    if (cipher_text.size() % BLOCK_BYTES != 0) return std::nullopt;
    return aes_128_cbc(false, encryption_key_, signed_part.substr(1 + 8, IV_BYTES), cipher_text);
}

}  // namespace kestrova::crypto
