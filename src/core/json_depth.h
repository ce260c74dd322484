#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

// A bound on the nesting of JSON the client reads: the service's records are a few levels deep,
// and a deeper document (a reply of thousands of nested lists) must never reach a recursive
// reader, writer or comparison, which would run out of stack.
namespace kestrova::core {

inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// Whether the value holds more than max_depth lists or objects inside each other. Without
// recursion (parsing and destroying a value do not recurse either).
bool json_nesting_exceeds(const nlohmann::json& value, std::size_t max_depth = MAX_JSON_DEPTH);

enum class JsonReadOutcome { ok, invalid, too_deep };

struct BoundedJson {
    nlohmann::json value;  // discarded unless the outcome is ok
    JsonReadOutcome outcome = JsonReadOutcome::invalid;
};

// Parses JSON text, stopping at the first list or object nested deeper than max_depth: a
// hostile document costs no more memory than its first max_depth levels, whatever its size.
BoundedJson read_bounded_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// read_bounded_json's value; a discarded one (is_discarded() is true) for a document that is not
// valid JSON or nests too deep.
nlohmann::json parse_bounded_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

}  // namespace kestrova::core
