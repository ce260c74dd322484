#include "crypto/sha256.h"

#include <array>
#include <fstream>
#include <memory>

#include <openssl/evp.h>

#include "core/paths.h"
#include "crypto/crypto_error.h"

namespace kestrova::crypto {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

std::string to_hex(const unsigned char* digest, unsigned int length) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 0x0F];
    }
    return hex;
}

DigestContext start_digest() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw CryptoError("SHA-256 is not available");
    }
    return context;
}

std::string finish_digest(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1)
        throw CryptoError("SHA-256 failed");
    return to_hex(digest.data(), length);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    DigestContext context = start_digest();
    if (EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1)
        throw CryptoError("SHA-256 failed");
    return finish_digest(context.get());
}

std::string sha256_file_hex(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CryptoError("cannot read " + core::path_to_utf8(path));
    DigestContext context = start_digest();
    std::array<char, 64 * 1024> chunk{};
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = file.gcount();
        if (got > 0 &&
            EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
            throw CryptoError("SHA-256 failed");
        }
    }
    if (file.bad()) throw CryptoError("cannot read " + core::path_to_utf8(path));
    return finish_digest(context.get());
}

}  // namespace kestrova::crypto
