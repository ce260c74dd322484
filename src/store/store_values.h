#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::store {

// Stored error and reason texts keep at most this many characters.
inline constexpr std::size_t MAX_ERROR_CHARS = 1000;

// The first MAX_ERROR_CHARS code points of the text (invalid UTF-8 replaced first).
std::string cut_error_text(const std::string& text);

// JSON text as the store writes it: non-ASCII characters literally, invalid UTF-8 replaced.
std::string dump_json(const nlohmann::json& value);

}  // namespace kestrova::store
