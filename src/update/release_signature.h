#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "update/release_file.h"

// Who published a release document (a manifest, a route, a delta list, the route index): the
// publisher signs the document's text with Ed25519 and puts the signature document beside it,
// "<address>.sig"; the update system checks it against the public keys built into the program.
namespace kestrova::update {

inline constexpr std::string_view SIGNATURE_SUFFIX = ".sig";
inline constexpr int SIGNATURE_FORMAT = 1;

// Raw 32-byte Ed25519 public keys; empty: releases are taken unsigned.
struct ReleaseKeys {
    std::vector<std::string> public_keys;
};

// The keys of this build (build_config.h). Throws std::invalid_argument for a key that is no
// base64url text of 32 bytes, so that a misconfigured build accepts nothing.
ReleaseKeys built_in_release_keys();
// ";"-separated base64url keys, as the build configuration holds them.
ReleaseKeys release_keys_from_text(std::string_view text);

// Where a document's signature lies: ".sig" appended to the address's path (before a query).
std::string signature_address(const std::string& address);

// The signature document of a release document signed with each PEM private key:
// {"format": 1, "algorithm": "ed25519", "signatures": [{"public_key", "signature"}...]}, keys and
// signatures base64url. What is signed is the document's text as save_manifest writes it.
Json sign_release_document(const Json& document, const std::vector<std::string>& private_key_pems);

// Passes when one signature of a built-in key is valid over the document. Fails with
// UpdatePreparationError naming the address otherwise; keys must not be empty.
void check_release_signature(const Json& document, const Json& signature_document,
                             const ReleaseKeys& keys, const std::string& address);

}  // namespace kestrova::update
