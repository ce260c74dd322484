#include "model/record_reading.h"

#include <limits>

#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::model::reading {

std::string raw_text(const nlohmann::json& record, std::string_view key) {
    if (!record.is_object()) return "";
    const auto found = record.find(key);
    return found == record.end() ? "" : core::json_text(*found);
}

std::string trimmed_text(const nlohmann::json& record, std::string_view key) {
    std::string text = raw_text(record, key);
    // Most texts have nothing to trim: they are answered without a second copy.
    const std::string_view kept = core::trim_view(text);
    return kept.size() == text.size() ? text : std::string(kept);
}

std::string first_trimmed(const nlohmann::json& record,
                          std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (std::string value = trimmed_text(record, key); !value.empty()) return value;
    }
    return "";
}

const nlohmann::json& object_member(const nlohmann::json& record, std::string_view key) {
    static const nlohmann::json EMPTY = nlohmann::json::object();
    if (!record.is_object()) return EMPTY;
    const auto found = record.find(key);
    return found != record.end() && found->is_object() ? *found : EMPTY;
}

bool has_value(const nlohmann::json& record, std::string_view key) {
    if (!record.is_object()) return false;
    const auto found = record.find(key);
    return found != record.end() && !found->is_null();
}

std::optional<std::int64_t> optional_integer(const nlohmann::json& record, std::string_view key) {
    constexpr std::int64_t ABSENT = std::numeric_limits<std::int64_t>::min();
    const std::int64_t value = core::integer_field(record, key, ABSENT);
    if (value == ABSENT) return std::nullopt;
    return value;
}

}  // namespace kestrova::model::reading
