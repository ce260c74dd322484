#include "crypto/ed25519.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "crypto/crypto_error.h"

namespace kestrova::crypto {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

Key private_key_from_pem(std::string_view pem) {
    const std::unique_ptr<BIO, BioDeleter> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        throw CryptoError("no Ed25519 private key in the PEM text");
    }
    return key;
}

}  // namespace

std::string ed25519_sign(std::string_view private_key_pem, std::string_view message) {
    const Key key = private_key_from_pem(private_key_pem);
    const Context context(EVP_MD_CTX_new());
    std::string signature(ED25519_SIGNATURE_BYTES, '\0');
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytes_of(message), message.size()) != 1 ||
        length != ED25519_SIGNATURE_BYTES) {
        throw CryptoError("Ed25519 signing failed");
    }
    return signature;
}

std::string ed25519_public_key(std::string_view private_key_pem) {
    const Key key = private_key_from_pem(private_key_pem);
    std::string raw(ED25519_PUBLIC_KEY_BYTES, '\0');
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &length) != 1 ||
        length != ED25519_PUBLIC_KEY_BYTES) {
        throw CryptoError("cannot read the Ed25519 public key");
    }
    return raw;
}

bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature) {
    if (public_key.size() != ED25519_PUBLIC_KEY_BYTES ||
        signature.size() != ED25519_SIGNATURE_BYTES) {
        return false;
    }
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(public_key),
                                              public_key.size()));
    const Context context(EVP_MD_CTX_new());
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message),
                            message.size()) == 1;
}

}  // namespace kestrova::crypto
