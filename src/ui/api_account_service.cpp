#include "ui/api_account_service.h"

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/http_exchange.h"
#include "api/merchant_client_api.h"
#include "core/json_fields.h"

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
    nlohmann::ordered_json body{{"username", request.username},
                                {"password", request.password},
                                {"device_name", request.device_name},
                                {"device_uid", request.device_uid},
                                {"version", request.version}};
    const auto reply = client_for(endpoint)._request("POST", "/api/client/login/", body);
    LoginReply result{core::text_field(reply, "device_id"), core::text_field(reply, "device_token"),
                      {}};
    const auto account = reply.find("account");
    if (account != reply.end() && account->is_object()) {
        result.account_username = core::text_field(*account, "username");
    }
    return result;
}

void ApiAccountService::register_account(const ServiceEndpoint& endpoint,
                                         const RegisterPayload& payload) {
    nlohmann::ordered_json body{{"username", payload.username},
                                {"password", payload.password},
                                {"password_confirm", payload.password_confirm},
                                {"phone", payload.phone},
                                {"email", payload.email}};
    client_for(endpoint)._request("POST", "/api/client/register/", body);
}

void ApiAccountService::request_password_reset_code(const ServiceEndpoint& endpoint,
                                                    const std::string& email) {
    nlohmann::ordered_json body{{"email", email}};
    client_for(endpoint)._request("POST", "/api/client/account/password/reset/request/", body);
}

void ApiAccountService::confirm_password_reset_code(const ServiceEndpoint& endpoint,
                                                    const PasswordResetConfirmPayload& payload) {
    nlohmann::ordered_json body{{"email", payload.email},
                                {"code", payload.code},
                                {"new_password", payload.new_password},
                                {"new_password_confirm", payload.new_password_confirm}};
    client_for(endpoint)._request("POST", "/api/client/account/password/reset/confirm/", body);
}

std::optional<SupportContact> ApiAccountService::fetch_support_contact(
    const ServiceEndpoint& endpoint) {
    const auto reply = client_for(endpoint)._request("GET", "/api/client/support-contact/");
    const auto contact = reply.find("contact");
    if (contact == reply.end() || !contact->is_object()) {
        return std::nullopt;
    }
    return normalize_support_contact(*contact);
}

std::string ApiAccountService::download(const std::string& url, std::size_t max_bytes,
                                        int timeout_seconds) {
    api::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    try {
        auto reply = api::perform_http_exchange(request);
        if (reply.status < 200 || reply.status >= 300) {
            throw api::MerchantClientApiError("HTTP " + std::to_string(reply.status));
        }
        if (reply.body.size() > max_bytes) {
            reply.body.resize(max_bytes);
        }
        return reply.body;
    } catch (const api::HttpNetworkError& error) {
        throw api::MerchantClientApiError(std::string(api::NETWORK_FAILURE_PREFIX) + error.what());
    }
}

}  // namespace kestrova::ui
