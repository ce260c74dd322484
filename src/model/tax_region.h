#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::model {

// A province with the start address of its e-tax site; both trimmed. `synced_at` is the local
// cache's time of the last refresh.
struct TaxRegion {
    std::string province{};
    std::string tax_url{};
    std::string synced_at{};

    bool operator==(const TaxRegion&) const = default;
};

void from_json(const nlohmann::json& json, TaxRegion& region);
void to_json(nlohmann::json& json, const TaxRegion& region);

// The tax site the browser opens, as the settings keep it.
struct TaxConfig {
    std::string province{};
    std::string tax_url{};

    bool operator==(const TaxConfig&) const = default;
};

}  // namespace kestrova::model
