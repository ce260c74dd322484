#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Reading loosely typed members of the service's JSON records.
namespace kestrova::core {

// The text form of a JSON value as the service's records are read: strings unchanged, numbers in
// their shortest form, booleans "True"/"False", null the empty string, containers as JSON
// (empty for one nested deeper than MAX_JSON_DEPTH).
std::string json_text(const nlohmann::json& value);

// The member's text form trimmed; empty when the member is missing or null, or obj is no object.
std::string text_field(const nlohmann::json& obj, std::string_view key);

// The member when it is a JSON boolean true, or a non-zero number, or a non-empty string;
// false when missing.
bool bool_field(const nlohmann::json& obj, std::string_view key);

// The member as a whole number; fallback when missing or not a whole number.
std::int64_t integer_field(const nlohmann::json& obj, std::string_view key, std::int64_t fallback);

}  // namespace kestrova::core
