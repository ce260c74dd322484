#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::crypto {

// Lower-case hexadecimal SHA-256 digests (64 characters).
std::string sha256_hex(std::string_view bytes);

// Reads the file in chunks, so large files cost no more memory than a small one.
// Throws CryptoError naming the file when it cannot be read.
std::string sha256_file_hex(const std::filesystem::path& path);

}  // namespace kestrova::crypto
