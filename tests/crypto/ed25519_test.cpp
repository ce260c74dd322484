#include "crypto/ed25519.h"

#include <string>

#include <gtest/gtest.h>

#include "crypto/crypto_error.h"

namespace kestrova::crypto {
namespace {

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The first test vector of RFC 8032 (an empty message), its secret key as PKCS#8 PEM.
const std::string VECTOR_PEM =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
    "-----END PRIVATE KEY-----\n";
const std::string VECTOR_PUBLIC =
    from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const std::string VECTOR_SIGNATURE = from_hex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b4"
    "6bd25bf5f0595bbe24655141438e7a100b");

TEST(Ed25519, MatchesTheStandardsTestVector) {
    EXPECT_EQ(ed25519_public_key(VECTOR_PEM), VECTOR_PUBLIC);
    EXPECT_EQ(ed25519_sign(VECTOR_PEM, ""), VECTOR_SIGNATURE);
    EXPECT_TRUE(ed25519_verify(VECTOR_PUBLIC, "", VECTOR_SIGNATURE));
}

TEST(Ed25519, RefusesAnyChangeOfMessageSignatureOrKey) {
    const std::string message = "{\"version\": \"0.2.76\"}";
    const std::string signature = ed25519_sign(VECTOR_PEM, message);
    EXPECT_TRUE(ed25519_verify(VECTOR_PUBLIC, message, signature));
    std::string flipped = signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    std::string other_key = VECTOR_PUBLIC;
    other_key[0] = static_cast<char>(other_key[0] ^ 1);
    const struct {
        const char* name;
        std::string key, message, signature;
    } refused[] = {
        {"changed message", VECTOR_PUBLIC, "{\"version\": \"0.2.77\"}", signature},
        {"changed signature", VECTOR_PUBLIC, message, flipped},
        {"other key", other_key, message, signature},
        {"short signature", VECTOR_PUBLIC, message, signature.substr(1)},
        {"short key", VECTOR_PUBLIC.substr(1), message, signature},
        {"no signature", VECTOR_PUBLIC, message, ""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ed25519_verify(c.key, c.message, c.signature)) << c.name;
    }
}

TEST(Ed25519, APemWithoutAnEd25519KeyIsAnError) {
    EXPECT_THROW(ed25519_sign("not a key", "m"), CryptoError);
    EXPECT_THROW(ed25519_public_key(""), CryptoError);
}

}  // namespace
}  // namespace kestrova::crypto
