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

void to_json(ordered_json& j, const UploadRequest& value) {
    j = ordered_json{{"task_id", value.task_id},
                     {"file_name", value.file_name},
                     {"file_size", value.file_size},
                     {"sha256", value.sha256},
                     {"reservation_id", value.reservation_id}};
}

namespace {

void add_public_id(ordered_json& body, const std::string& id) {
    if (!id.empty()) body["public_id"] = id;
}

}  // namespace

ordered_json subject_save_body(const model::InvoiceSubject& subject) {
    ordered_json body{{"name", subject.name},
                      {"province", subject.province},
                      {"bank_name", subject.bank_name},
                      {"bank_account", subject.bank_account},
                      {"tax_id", subject.tax_id},
                      {"contact_name", subject.contact_name},
                      {"contact_phone", subject.contact_phone},
                      {"bank_info_preset", subject.bank_info_preset}};
    add_public_id(body, subject.id);
    return body;
}

ordered_json product_save_body(const model::Product& product) {
    ordered_json body{{"name", product.name},
                      {"search_keyword", product.search_keyword},
                      {"spec", product.spec},
                      {"unit", product.unit},
                      {"default_quantity", product.default_quantity},
                      {"default_unit_price", product.default_unit_price},
                      {"allow_quantity_edit", product.allow_quantity_edit},
                      {"allow_price_edit", product.allow_price_edit},
                      {"allow_amount_edit", product.allow_amount_edit}};
    add_public_id(body, product.id);
    return body;
}

ordered_json qrcode_save_body(const model::QrCode& qrcode) {
    ordered_json body{{"name", qrcode.name},
                      {"invoice_subject_id", qrcode.invoice_subject_id},
                      {"default_product_id", qrcode.default_product_id},
                      {"allow_buyer_email_blank", qrcode.allow_buyer_email_blank}};
    add_public_id(body, qrcode.id);
    return body;
}

ordered_json email_config_save_body(const model::CloudEmailConfig& config) {
    return ordered_json{{"provider", config.provider},
                        {"email_address", config.email_address},
                        {"smtp_server", config.smtp_server},
                        {"smtp_port", config.smtp_port},
                        {"use_ssl", config.use_ssl}};
}

ordered_json task_save_body(const model::TaskEdit& edit) {
    return ordered_json{{"buyer_name", edit.buyer_name.value_or("")},
                        {"buyer_tax_id", edit.buyer_tax_id.value_or("")},
                        {"buyer_email", edit.buyer_email.value_or("")},
                        {"total_amount", edit.total_amount.value_or("")},
                        {"note", edit.note.value_or("")},
                        {"items", edit.items.value_or(std::vector<model::InvoiceLine>{})}};
}

}  // namespace kestrova::api
