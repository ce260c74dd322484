#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::model {

// One of the merchant's issuing companies, with its bank details. Read from the service's form:
// `id` is its `public_id` (the service names no other id for a subject, and a refresh refuses a
// subject without one); texts trimmed; `bank_info_preset` and `is_default` with truthy, false when
// absent. `synced_at` is the local cache's time of the last refresh or change. The JSON form is
// the service's, with `public_id`.
struct InvoiceSubject {
    std::string id{};
    std::string name{};
    std::string tax_id{};
    std::string province{};
    std::string bank_name{};
    std::string bank_account{};
    bool bank_info_preset = false;
    std::string contact_name{};
    std::string contact_phone{};
    bool is_default = false;
    std::string synced_at{};

    bool operator==(const InvoiceSubject&) const = default;
};

void from_json(const nlohmann::json& json, InvoiceSubject& subject);
void to_json(nlohmann::json& json, const InvoiceSubject& subject);

}  // namespace kestrova::model
