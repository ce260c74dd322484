#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::model {

// A notice of the sidebar. Read from the service's form: `id` is its `id`, else `public_id`;
// texts trimmed; `is_pinned` with truthy; `pin_order` a whole number, 0 when absent or not one.
struct SidebarAnnouncement {
    std::string id{};
    std::string title{};
    std::string url{};
    bool is_pinned = false;
    std::int64_t pin_order = 0;
    std::string active_until{};
    std::string published_at{};
    std::string synced_at{};

    bool operator==(const SidebarAnnouncement&) const = default;
};

void from_json(const nlohmann::json& json, SidebarAnnouncement& announcement);
void to_json(nlohmann::json& json, const SidebarAnnouncement& announcement);

}  // namespace kestrova::model
