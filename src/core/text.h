#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text helpers. Every text in the libraries is UTF-8 in a std::string.
namespace kestrova::core {

// Removes leading and trailing white space (ASCII blanks and the Unicode spaces that Python's
// str.strip removes, such as U+3000 and U+00A0).
std::string trim(std::string_view text);
// The same, as a part of the text itself (no copy).
std::string_view trim_view(std::string_view text);

// Lower-cases ASCII letters only; other bytes are kept.
std::string to_lower_ascii(std::string_view text);

bool contains(std::string_view text, std::string_view part);

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

std::vector<std::string> split(std::string_view text, char separator);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// Number of code points of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The first max_code_points code points of valid UTF-8 text.
std::string utf8_truncate(std::string_view text, std::size_t max_code_points);

}  // namespace kestrova::core
