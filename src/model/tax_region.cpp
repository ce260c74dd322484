#include "model/tax_region.h"

#include "model/record_reading.h"

namespace kestrova::model {

void from_json(const nlohmann::json& json, TaxRegion& region) {
    region.province = reading::trimmed_text(json, "province");
    region.tax_url = reading::trimmed_text(json, "tax_url");
    region.synced_at = reading::trimmed_text(json, "synced_at");
}

void to_json(nlohmann::json& json, const TaxRegion& region) {
    json = nlohmann::json{{"province", region.province},
                          {"tax_url", region.tax_url},
                          {"synced_at", region.synced_at}};
}

}  // namespace kestrova::model
