#include "core/json_fields.h"

#include <charconv>

#include "core/json_depth.h"
#include "core/text.h"

namespace kestrova::core {

std::string json_text(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "";
        case nlohmann::json::value_t::string:
            return value.get<std::string>();
        case nlohmann::json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        default:
            // Writing a container recurses: one nested deeper than any record of the service has
            // no text form (and would exhaust the stack).
            if (json_nesting_exceeds(value)) return "";
            return dump_json(value);
    }
}

std::string text_field(const nlohmann::json& obj, std::string_view key) {
    if (!obj.is_object()) return "";
    const auto found = obj.find(key);
    if (found == obj.end()) return "";
    return trim(json_text(*found));
}

bool bool_field(const nlohmann::json& obj, std::string_view key) {
    if (!obj.is_object()) return false;
    const auto found = obj.find(key);
    if (found == obj.end()) return false;
    return json_truthy(*found);
}

std::int64_t integer_field(const nlohmann::json& obj, std::string_view key, std::int64_t fallback) {
    if (!obj.is_object()) return fallback;
    const auto found = obj.find(key);
    if (found == obj.end()) return fallback;
    const nlohmann::json& value = *found;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) {
        const std::string text = trim(value.get<std::string>());
        std::int64_t number = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, error] = std::from_chars(text.data(), end, number);
        if (error == std::errc() && ptr == end && !text.empty()) return number;
    }
    return fallback;
}

}  // namespace kestrova::core
