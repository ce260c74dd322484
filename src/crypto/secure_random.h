#pragma once

#include <cstddef>
#include <string>

namespace kestrova::crypto {

// Bytes from the operating system's cryptographically secure source; throws CryptoError when the
// source fails (never falls back to a weaker one).
std::string secure_random_bytes(std::size_t count);

}  // namespace kestrova::crypto
