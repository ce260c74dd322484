#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kestrova::update {

inline constexpr std::size_t SHA256_CHUNK_SIZE = 1048576;

// The lower-case hexadecimal SHA-256 of a file, read in 1 MiB chunks. An unreadable file fails
// with std::filesystem::filesystem_error.
std::string sha256_file(const std::filesystem::path& path);

}  // namespace kestrova::update
