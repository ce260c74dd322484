#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::model {

// A buyer-facing QR code. Read from the service's form: `id` is its `public_id`, else `id`; texts
// trimmed; `allow_buyer_email_blank` with truthy, false when absent.
struct QrCode {
    std::string id{};
    std::string name{};
    std::string invoice_subject_id{};
    std::string invoice_subject_name{};
    std::string default_product_id{};
    std::string default_product_name{};
    bool allow_buyer_email_blank = false;
    std::string scan_url{};
    std::string synced_at{};

    bool operator==(const QrCode&) const = default;
};

void from_json(const nlohmann::json& json, QrCode& qrcode);
void to_json(nlohmann::json& json, const QrCode& qrcode);

}  // namespace kestrova::model
