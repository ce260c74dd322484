#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace kestrova::model {

// The merchant's official-mailbox allowance. Counts are whole numbers (a number or a numeric
// text); an absent remaining count or size limit stays absent (stored as empty text, shown as
// "--"), which a zero would hide; the pending deliveries are 0 when absent.
struct OfficialEmailQuota {
    std::optional<std::int64_t> remaining_count{};
    std::int64_t pending_delivery_count = 0;
    std::optional<std::int64_t> pdf_max_bytes{};

    bool operator==(const OfficialEmailQuota&) const = default;
};

void from_json(const nlohmann::json& json, OfficialEmailQuota& quota);

}  // namespace kestrova::model
