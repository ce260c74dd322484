#pragma once

#include <cstddef>
#include <string>

namespace kestrova::store {

// Stored error and reason texts keep at most this many characters.
inline constexpr std::size_t MAX_ERROR_CHARS = 1000;

// The first MAX_ERROR_CHARS code points of the text (invalid UTF-8 replaced first).
std::string cut_error_text(const std::string& text);

}  // namespace kestrova::store
