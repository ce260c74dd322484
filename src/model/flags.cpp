#include "model/flags.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/text.h"

namespace kestrova::model {

bool truthy(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    if (!value.is_string()) return false;
    static constexpr std::array<std::string_view, 5> YES = {"是", "1", "on", "yes", "true"};
    const std::string text = core::to_lower_ascii(core::trim(value.get_ref<const std::string&>()));
    for (const std::string_view yes : YES) {
        if (text == yes) return true;
    }
    return false;
}

bool flag_member(const nlohmann::json& record, std::string_view key, bool when_absent,
                 bool when_null) {
    if (!record.is_object()) return when_absent;
    const auto found = record.find(key);
    if (found == record.end()) return when_absent;
    if (found->is_null()) return when_null;
    return truthy(*found);
}

}  // namespace kestrova::model
