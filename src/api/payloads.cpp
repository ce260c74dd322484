#include "api/payloads.h"

namespace kestrova::api {

using nlohmann::ordered_json;

void to_json(ordered_json& j, const RegistrationForm& value) {
    j = ordered_json{{"username", value.username},
                     {"password", value.password},
                     {"password_confirm", value.password_confirm},
                     {"phone", value.phone},
                     {"email", value.email}};
}

void to_json(ordered_json& j, const LoginForm& value) {
    j = ordered_json{{"username", value.username},
                     {"password", value.password},
                     {"device_name", value.device_name},
                     {"device_uid", value.device_uid},
                     {"version", value.version}};
}

void to_json(ordered_json& j, const PasswordResetConfirmation& value) {
    j = ordered_json{{"email", value.email},
                     {"code", value.code},
                     {"new_password", value.new_password},
                     {"new_password_confirm", value.new_password_confirm}};
}

void to_json(ordered_json& j, const ReviewPayload& value) {
    j = ordered_json{{"buyer_name", value.buyer_name},
                     {"buyer_tax_id", value.buyer_tax_id},
                     {"buyer_email", value.buyer_email},
                     {"buyer_phone", value.buyer_phone},
                     {"total_amount", value.total_amount},
                     {"note", value.note},
                     {"items", value.items}};
}

void to_json(ordered_json& j, const TaskEdit& value) {
    j = ordered_json{{"buyer_name", value.buyer_name},
                     {"buyer_tax_id", value.buyer_tax_id},
                     {"buyer_email", value.buyer_email},
                     {"total_amount", value.total_amount},
                     {"note", value.note},
                     {"items", value.items}};
}

void to_json(ordered_json& j, const ResultLogEntry& value) {
    j = ordered_json{{"level", value.level}, {"message", value.message}};
}

void to_json(ordered_json& j, const ManualTaskDraft& value) {
    j = ordered_json{{"invoice_subject_id", value.invoice_subject_id},
                     {"default_product_id", value.default_product_id},
                     {"buyer_name", value.buyer_name},
                     {"buyer_tax_id", value.buyer_tax_id},
                     {"buyer_email", value.buyer_email},
                     {"total_amount", value.total_amount},
                     {"items", value.items},
                     {"source", value.source},
                     {"note", value.note}};
    if (!value.ai_log_id.empty()) j["ai_log_id"] = value.ai_log_id;
}

void to_json(ordered_json& j, const SubjectDraft& value) {
    j = ordered_json{{"name", value.name},
                     {"province", value.province},
                     {"bank_name", value.bank_name},
                     {"bank_account", value.bank_account},
                     {"tax_id", value.tax_id},
                     {"contact_name", value.contact_name},
                     {"contact_phone", value.contact_phone},
                     {"bank_info_preset", value.bank_info_preset}};
    if (!value.public_id.empty()) j["public_id"] = value.public_id;
}

void to_json(ordered_json& j, const ProductDraft& value) {
    j = ordered_json{{"name", value.name},
                     {"search_keyword", value.search_keyword},
                     {"spec", value.spec},
                     {"unit", value.unit},
                     {"default_quantity", value.default_quantity},
                     {"default_unit_price", value.default_unit_price},
                     {"allow_quantity_edit", value.allow_quantity_edit},
                     {"allow_price_edit", value.allow_price_edit},
                     {"allow_amount_edit", value.allow_amount_edit}};
    if (!value.public_id.empty()) j["public_id"] = value.public_id;
}

void to_json(ordered_json& j, const QrCodeDraft& value) {
    j = ordered_json{{"name", value.name},
                     {"invoice_subject_id", value.invoice_subject_id},
                     {"default_product_id", value.default_product_id},
                     {"allow_buyer_email_blank", value.allow_buyer_email_blank}};
    if (!value.public_id.empty()) j["public_id"] = value.public_id;
}

void to_json(ordered_json& j, const EmailConfigDraft& value) {
    j = ordered_json{{"provider", value.provider},
                     {"email_address", value.email_address},
                     {"smtp_server", value.smtp_server},
                     {"smtp_port", value.smtp_port},
                     {"use_ssl", value.use_ssl}};
}

void to_json(ordered_json& j, const UploadRequest& value) {
    j = ordered_json{{"task_id", value.task_id},
                     {"file_name", value.file_name},
                     {"file_size", value.file_size},
                     {"sha256", value.sha256},
                     {"reservation_id", value.reservation_id}};
}

}  // namespace kestrova::api
