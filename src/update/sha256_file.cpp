#include "update/sha256_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

namespace kestrova::update {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::FILE* open_for_reading(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

std::string sha256_file(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(path));
    if (!file) fail("cannot open file for hashing", path, errno);
    // Our own buffer of the chunk size; the stream's buffer would only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    // One buffer per thread: an update hashes thousands of small files.
    thread_local std::vector<unsigned char> chunk(SHA256_CHUNK_SIZE);
    while (true) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (count > 0) EVP_DigestUpdate(context.get(), chunk.data(), count);
        if (count < chunk.size()) {
            if (std::ferror(file.get())) fail("cannot read file for hashing", path, EIO);
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace kestrova::update
