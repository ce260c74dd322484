#include "api/merchant_client_api.h"
#include "model/record_reading.h"

namespace kestrova::api {

using nlohmann::ordered_json;

EmailConfigs MerchantClientApi::fetch_email_configs() const {
    return _request("GET", "/api/client/email-config/").get<EmailConfigs>();
}

model::CloudEmailConfig MerchantClientApi::save_email_config(
    const model::CloudEmailConfig& config) const {
    return model::reading::record_of<model::CloudEmailConfig>(
        _request("POST", "/api/client/email-config/", email_config_save_body(config)), "config");
}

model::OfficialEmailQuota MerchantClientApi::official_email_quota() const {
    return model::reading::record_of<model::OfficialEmailQuota>(
        _request("GET", "/api/client/official-email/quota/"), "quota");
}

OfficialEmailReservation MerchantClientApi::official_email_preflight(
    const std::vector<std::string>& task_ids) const {
    return _request("POST", "/api/client/official-email/preflight/",
                    ordered_json{{"task_ids", task_ids}})
        .get<OfficialEmailReservation>();
}

UploadAuthorization MerchantClientApi::authorize_official_email_upload(
    const UploadRequest& upload) const {
    return model::reading::record_of<UploadAuthorization>(
        _request("POST", "/api/client/official-email/uploads/authorize/", upload), "upload");
}

model::OfficialEmailQuota MerchantClientApi::complete_official_email_upload(
    const std::string& task_id, const std::string& key) const {
    const ordered_json body{{"task_id", task_id}, {"key", key}};
    return model::reading::record_of<model::OfficialEmailQuota>(
        _request("POST", "/api/client/official-email/uploads/complete/", body), "quota");
}

ResendPreparation MerchantClientApi::prepare_official_email_resend(
    const std::string& task_id, const std::string& recipient,
    const std::string& delivery_type) const {
    const ordered_json body{
        {"task_id", task_id}, {"recipient", recipient}, {"delivery_type", delivery_type}};
    return _request("POST", "/api/client/official-email/resend/prepare/", body)
        .get<ResendPreparation>();
}

UploadAuthorization MerchantClientApi::authorize_official_email_resend_upload(
    const UploadRequest& upload) const {
    return model::reading::record_of<UploadAuthorization>(
        _request("POST", "/api/client/official-email/resend/uploads/authorize/", upload), "upload");
}

std::optional<model::OfficialEmailQuota> MerchantClientApi::complete_official_email_resend_upload(
    const std::string& task_id, const std::string& key, const std::string& recipient,
    const std::string& reservation_id, const std::string& delivery_type) const {
    const ordered_json body{{"task_id", task_id},
                            {"key", key},
                            {"recipient", recipient},
                            {"reservation_id", reservation_id},
                            {"delivery_type", delivery_type}};
    return optional_quota(
        _request("POST", "/api/client/official-email/resend/uploads/complete/", body));
}

}  // namespace kestrova::api
