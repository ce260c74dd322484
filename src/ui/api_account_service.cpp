#include "ui/api_account_service.h"

#include "api/api_error.h"
#include "api/merchant_client_api.h"
#include "api/public_download.h"

namespace kestrova::ui {

namespace {

api::MerchantClientApi client_for(const ServiceEndpoint& endpoint) {
    api::MerchantClientApi client;
    client.base_url = endpoint.base_url;
    client.device_id = endpoint.device_id;
    client.device_token = endpoint.device_token;
    client.client_version = endpoint.client_version;
    return client;
}

}  // namespace

LoginReply ApiAccountService::login(const ServiceEndpoint& endpoint, const LoginRequest& request) {
    return client_for(endpoint).login(request);
}

void ApiAccountService::register_account(const ServiceEndpoint& endpoint,
                                         const RegisterPayload& payload) {
    client_for(endpoint).register_account(payload);
}

void ApiAccountService::request_password_reset_code(const ServiceEndpoint& endpoint,
                                                    const std::string& email) {
    client_for(endpoint).request_password_reset_code(email);
}

void ApiAccountService::confirm_password_reset_code(const ServiceEndpoint& endpoint,
                                                    const PasswordResetConfirmPayload& payload) {
    client_for(endpoint).confirm_password_reset_code(payload);
}

model::SupportContact ApiAccountService::fetch_support_contact(const ServiceEndpoint& endpoint) {
    return client_for(endpoint).fetch_support_contact();
}

std::string ApiAccountService::download(const std::string& url, std::size_t max_bytes,
                                        int timeout_seconds) {
    return api::download_public_file(url, max_bytes, timeout_seconds);
}

}  // namespace kestrova::ui
