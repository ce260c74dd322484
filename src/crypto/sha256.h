#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kestrova::crypto {

// Lower-case hexadecimal SHA-256 digests (64 characters).
std::string sha256_hex(std::string_view bytes);

// A digest fed piece by piece, for bytes that arrive in chunks (a download, a paced read).
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(Sha256Stream&&) noexcept;
    Sha256Stream& operator=(Sha256Stream&&) noexcept;

    void update(const void* data, std::size_t size);
    // The digest of everything fed so far; the stream starts over afterwards.
    std::string finish_hex();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

inline constexpr std::size_t SHA256_FILE_CHUNK_SIZE = 1048576;

// Reads the file in 1 MiB chunks, so large files cost no more memory than a small one.
// Throws std::filesystem::filesystem_error naming the file when it cannot be read.
std::string sha256_file_hex(const std::filesystem::path& path);

}  // namespace kestrova::crypto
