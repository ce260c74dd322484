#include "crypto/secure_random.h"

#include <climits>

#include <openssl/rand.h>

#include "crypto/crypto_error.h"

namespace kestrova::crypto {

std::string secure_random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (count == 0) return bytes;
    if (count > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw CryptoError("secure random source failed");
    }
    return bytes;
}

}  // namespace kestrova::crypto
