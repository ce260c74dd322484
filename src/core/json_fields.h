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

// Truthiness of a loosely typed value: null, false, 0, "" and empty lists and objects are false,
// everything else true. For nlohmann::json and nlohmann::ordered_json alike.
template <class Json>
bool json_truthy(const Json& value) {
    if (value.is_boolean()) return value.template get<bool>();
    if (value.is_number()) return value.template get<double>() != 0.0;
    // empty() is false for every string, "" included: the text itself is asked.
    if (value.is_string()) return !value.template get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

// JSON text as the client writes it (request bodies, stored records, protocol messages): compact,
// non-ASCII characters as themselves, invalid UTF-8 replaced instead of throwing.
template <class Json>
std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The member's text form trimmed; empty when the member is missing or null, or obj is no object.
std::string text_field(const nlohmann::json& obj, std::string_view key);

// The member's truthiness (json_truthy); false when missing.
bool bool_field(const nlohmann::json& obj, std::string_view key);

// The member as a whole number; fallback when missing or not a whole number.
std::int64_t integer_field(const nlohmann::json& obj, std::string_view key, std::int64_t fallback);

}  // namespace kestrova::core
