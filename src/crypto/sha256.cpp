#include "crypto/sha256.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "crypto/crypto_error.h"

namespace kestrova::crypto {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::FILE* open_for_reading(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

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

struct Sha256Stream::Context {
    DigestContext digest = start_digest();
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {}
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

void Sha256Stream::update(const void* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(context_->digest.get(), data, size) != 1) {
        throw CryptoError("SHA-256 failed");
    }
}

std::string Sha256Stream::finish_hex() {
    std::string hex = finish_digest(context_->digest.get());
    context_->digest = start_digest();
    return hex;
}

std::string sha256_file_hex(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(path));
    if (!file) fail("cannot open file for hashing", path, errno);
    // Our own buffer of the chunk size; the stream's buffer would only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    DigestContext context = start_digest();
    // One buffer per thread: an update hashes thousands of small files.
    thread_local std::vector<unsigned char> chunk(SHA256_FILE_CHUNK_SIZE);
    while (true) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (count > 0 && EVP_DigestUpdate(context.get(), chunk.data(), count) != 1) {
            throw CryptoError("SHA-256 failed");
        }
        if (count < chunk.size()) {
            if (std::ferror(file.get())) fail("cannot read file for hashing", path, EIO);
            break;
        }
    }
    return finish_digest(context.get());
}

}  // namespace kestrova::crypto
