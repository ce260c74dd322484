#include "core/json_depth.h"

#include <utility>
#include <vector>

namespace kestrova::core {

bool json_nesting_exceeds(const nlohmann::json& value, std::size_t max_depth) {
    if (!value.is_structured()) return false;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > max_depth) return true;
        for (const nlohmann::json& child : *node) {
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

nlohmann::json parse_bounded_json(std::string_view text, std::size_t max_depth) {
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (json_nesting_exceeds(value, max_depth)) return nlohmann::json::value_t::discarded;
    return value;
}

}  // namespace kestrova::core
