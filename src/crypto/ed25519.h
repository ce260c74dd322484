#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Ed25519 signatures through OpenSSL's EVP interface. Keys travel as a PEM private key (the
// signer's) and as the raw 32 bytes of a public key (the verifier's).
namespace kestrova::crypto {

inline constexpr std::size_t ED25519_PUBLIC_KEY_BYTES = 32;
inline constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

// The 64-byte signature of the message; throws CryptoError when the PEM holds no Ed25519 key.
std::string ed25519_sign(std::string_view private_key_pem, std::string_view message);

// The raw public key belonging to the PEM private key; throws CryptoError like ed25519_sign.
std::string ed25519_public_key(std::string_view private_key_pem);

// Whether the signature is the key's over the message. A key or signature of the wrong length is
// no match.
bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature);

}  // namespace kestrova::crypto
