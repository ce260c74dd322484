#include "update/release_signature.h"

#include <algorithm>
#include <stdexcept>

#include "core/text.h"
#include "crypto/base64url.h"
#include "crypto/ed25519.h"
#include "kestrova/build_config.h"
#include "update/manifest.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

std::string text_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

ReleaseKeys release_keys_from_text(std::string_view text) {
    ReleaseKeys keys;
    for (const std::string& part : core::split(text, ';')) {
        const std::string encoded = core::trim(part);
        if (encoded.empty()) continue;
        const auto raw = crypto::base64url_decode(encoded);
        if (!raw || raw->size() != crypto::ED25519_PUBLIC_KEY_BYTES) {
            throw std::invalid_argument("release public key is no base64url Ed25519 key: " +
                                        encoded);
        }
        keys.public_keys.push_back(*raw);
    }
    return keys;
}

ReleaseKeys built_in_release_keys() { return release_keys_from_text(build::RELEASE_PUBLIC_KEYS); }

std::string signature_address(const std::string& address) {
    const std::size_t query = address.find_first_of("?#");
    if (query == std::string::npos) return address + std::string(SIGNATURE_SUFFIX);
    return address.substr(0, query) + std::string(SIGNATURE_SUFFIX) + address.substr(query);
}

Json sign_release_document(const Json& document, const std::vector<std::string>& private_key_pems) {
    const std::string text = manifest_text(document);
    Json signatures = Json::array();
    for (const std::string& pem : private_key_pems) {
        signatures.push_back(
            Json{{"public_key", crypto::base64url_encode(crypto::ed25519_public_key(pem))},
                 {"signature", crypto::base64url_encode(crypto::ed25519_sign(pem, text))}});
    }
    return Json{{"format", SIGNATURE_FORMAT}, {"algorithm", "ed25519"}, {"signatures", signatures}};
}

void check_release_signature(const Json& document, const Json& signature_document,
                             const ReleaseKeys& keys, const std::string& address) {
    const std::string refused = "更新信息的发布签名无效，已拒绝：" + address;
    if (!signature_document.is_object() ||
        text_member(signature_document, "algorithm") != "ed25519") {
        throw UpdatePreparationError(refused);
    }
    const auto signatures = signature_document.find("signatures");
    if (signatures == signature_document.end() || !signatures->is_array()) {
        throw UpdatePreparationError(refused);
    }
    const std::string text = manifest_text(document);
    for (const Json& entry : *signatures) {
        if (!entry.is_object()) continue;
        const auto key = crypto::base64url_decode(text_member(entry, "public_key"));
        const auto signature = crypto::base64url_decode(text_member(entry, "signature"));
        if (!key || !signature) continue;
        const bool trusted = std::find(keys.public_keys.begin(), keys.public_keys.end(), *key) !=
                             keys.public_keys.end();
        if (trusted && crypto::ed25519_verify(*key, text, *signature)) return;
    }
    throw UpdatePreparationError(refused);
}

}  // namespace kestrova::update
