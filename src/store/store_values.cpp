#include "store/store_values.h"

#include <array>
#include <string_view>

#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::store {

bool truthy(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_null()) return false;
    static constexpr std::array<std::string_view, 5> YES = {"是", "1", "on", "yes", "true"};
    const std::string text = core::to_lower_ascii(core::trim(core::json_text(value)));
    for (const std::string_view yes : YES) {
        if (text == yes) return true;
    }
    return false;
}

std::string invoice_subject_id_from_payload(const nlohmann::json& payload) {
    if (!payload.is_object()) return "";
    const auto subject = payload.find("invoice_subject");
    if (subject == payload.end() || !subject->is_object()) return "";
    std::string id = core::text_field(*subject, "id");
    if (id.empty()) id = core::text_field(*subject, "public_id");
    return id;
}

std::string cut_error_text(const std::string& text) {
    return core::utf8_truncate(core::sanitize_utf8(text), MAX_ERROR_CHARS);
}

}  // namespace kestrova::store
