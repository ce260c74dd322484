#include "model/qr_code.h"

#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::model {

void from_json(const nlohmann::json& json, QrCode& q) {
    using reading::trimmed_text;
    q.id = reading::first_trimmed(json, {"public_id", "id"});
    q.name = trimmed_text(json, "name");
    q.invoice_subject_id = trimmed_text(json, "invoice_subject_id");
    q.invoice_subject_name = trimmed_text(json, "invoice_subject_name");
    q.default_product_id = trimmed_text(json, "default_product_id");
    q.default_product_name = trimmed_text(json, "default_product_name");
    q.allow_buyer_email_blank = flag_member(json, "allow_buyer_email_blank", false);
    q.scan_url = trimmed_text(json, "scan_url");
    q.synced_at = trimmed_text(json, "synced_at");
}

void to_json(nlohmann::json& json, const QrCode& q) {
    json = nlohmann::json{{"id", q.id},
                          {"name", q.name},
                          {"invoice_subject_id", q.invoice_subject_id},
                          {"invoice_subject_name", q.invoice_subject_name},
                          {"default_product_id", q.default_product_id},
                          {"default_product_name", q.default_product_name},
                          {"allow_buyer_email_blank", q.allow_buyer_email_blank},
                          {"scan_url", q.scan_url},
                          {"synced_at", q.synced_at}};
}

}  // namespace kestrova::model
