/*
 * Turns e-mail settings and PDF upload records into JSON objects whose keys repeat the struct
 * field names, and decides whether a configuration uses the service's own mailbox. The conversions
 * are free functions in the structs' namespace, so nlohmann::json finds them by argument-dependent
 * lookup.
 */
#include "store/email_records.h"

#include "core/text.h"

namespace kestrova::store {

// Blanks around the stored provider are ignored, but the rest must match exactly: " official "
// counts, "Official" does not.
bool EmailConfig::is_official() const {
    return core::trim(email_provider) == OFFICIAL_EMAIL_PROVIDER;
}

void to_json(nlohmann::json& json, const EmailConfig& c) {
    json = {{"email_provider", c.email_provider},   {"email_address", c.email_address},
            {"email_password", c.email_password},   {"email_smtp_server", c.email_smtp_server},
            {"email_smtp_port", c.email_smtp_port}, {"email_use_ssl", c.email_use_ssl}};
}

// The SSL flag is a real boolean here, while EmailConfig writes it as text such as "1"; the port
// is text in both.
void to_json(nlohmann::json& json, const EmailCloudConfig& c) {
    json = {{"provider", c.provider},
            {"email_address", c.email_address},
            {"smtp_server", c.smtp_server},
            {"smtp_port", c.smtp_port},
            {"use_ssl", c.use_ssl}};
}

void to_json(nlohmann::json& json, const OfficialPdfUpload& u) {
    json = {{"task_id", u.task_id},       {"pdf_path", u.pdf_path},
            {"file_name", u.file_name},   {"file_size", u.file_size},
            {"sha256", u.sha256},         {"reservation_id", u.reservation_id},
            {"qiniu_key", u.qiniu_key},   {"status", u.status},
            {"attempts", u.attempts},     {"last_error", u.last_error},
            {"created_at", u.created_at}, {"updated_at", u.updated_at}};
}

void to_json(nlohmann::json& json, const OfficialPdfUploadCounts& c) {
    json = {{"waiting", c.waiting},
            {"uploading", c.uploading},
            {"uploaded", c.uploaded},
            {"failed", c.failed}};
}

}  // namespace kestrova::store
