#include "model/invoice_subject.h"

#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::model {

void from_json(const nlohmann::json& json, InvoiceSubject& s) {
    using reading::trimmed_text;
    s.id = trimmed_text(json, "public_id");
    s.name = trimmed_text(json, "name");
    s.tax_id = trimmed_text(json, "tax_id");
    s.province = trimmed_text(json, "province");
    s.bank_name = trimmed_text(json, "bank_name");
    s.bank_account = trimmed_text(json, "bank_account");
    s.bank_info_preset = flag_member(json, "bank_info_preset", false);
    s.contact_name = trimmed_text(json, "contact_name");
    s.contact_phone = trimmed_text(json, "contact_phone");
    s.is_default = flag_member(json, "is_default", false);
    s.synced_at = trimmed_text(json, "synced_at");
}

void to_json(nlohmann::json& json, const InvoiceSubject& s) {
    json = nlohmann::json{{"public_id", s.id},
                          {"name", s.name},
                          {"tax_id", s.tax_id},
                          {"province", s.province},
                          {"bank_name", s.bank_name},
                          {"bank_account", s.bank_account},
                          {"bank_info_preset", s.bank_info_preset},
                          {"contact_name", s.contact_name},
                          {"contact_phone", s.contact_phone},
                          {"is_default", s.is_default},
                          {"synced_at", s.synced_at}};
}

}  // namespace kestrova::model
