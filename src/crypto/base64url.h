#pragma once

#include <optional>
#include <string>
#include <string_view>

// The URL-safe Base64 alphabet ("-" and "_" in place of "+" and "/") with "=" padding.
namespace kestrova::crypto {

std::string base64url_encode(std::string_view bytes);

// Strict decoding: only the URL-safe alphabet, padding optional but correct when present.
// Anything else (foreign characters, a dangling sixth bit group, non-zero spare bits) is nullopt.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace kestrova::crypto
