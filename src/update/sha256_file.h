#pragma once

#include <filesystem>
#include <string>

#include "crypto/sha256.h"

namespace kestrova::update {

// The lower-case hexadecimal SHA-256 of a release file. An unreadable file fails with
// std::filesystem::filesystem_error.
inline std::string sha256_file(const std::filesystem::path& path) {
    return crypto::sha256_file_hex(path);
}

}  // namespace kestrova::update
