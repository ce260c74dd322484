#include "api/merchant_client_api.h"
#include "api/reply_members.h"

namespace kestrova::api {

using nlohmann::ordered_json;

EmailConfigs MerchantClientApi::fetch_email_configs() const {
    return _request("GET", "/api/client/email-config/").get<EmailConfigs>();
}

EmailConfig MerchantClientApi::save_email_config(const EmailConfigDraft& draft) const {
    return detail::object_member<EmailConfig>(_request("POST", "/api/client/email-config/", draft),
                                              "config");
}

OfficialEmailQuota MerchantClientApi::official_email_quota() const {
    return detail::object_member<OfficialEmailQuota>(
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
    return detail::object_member<UploadAuthorization>(
        _request("POST", "/api/client/official-email/uploads/authorize/", upload), "upload");
}

OfficialEmailQuota MerchantClientApi::complete_official_email_upload(const std::string& task_id,
                                                                     const std::string& key) const {
    const ordered_json body{{"task_id", task_id}, {"key", key}};
    return detail::object_member<OfficialEmailQuota>(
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
    return detail::object_member<UploadAuthorization>(
        _request("POST", "/api/client/official-email/resend/uploads/authorize/", upload), "upload");
}

OfficialEmailQuota MerchantClientApi::complete_official_email_resend_upload(
    const std::string& task_id, const std::string& key, const std::string& recipient,
    const std::string& reservation_id, const std::string& delivery_type) const {
    const ordered_json body{{"task_id", task_id},
                            {"key", key},
                            {"recipient", recipient},
                            {"reservation_id", reservation_id},
                            {"delivery_type", delivery_type}};
    return detail::object_member<OfficialEmailQuota>(
        _request("POST", "/api/client/official-email/resend/uploads/complete/", body), "quota");
}

}  // namespace kestrova::api
