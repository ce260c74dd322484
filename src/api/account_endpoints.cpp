#include "api/merchant_client_api.h"
#include "model/record_reading.h"

namespace kestrova::api {

using nlohmann::ordered_json;

void MerchantClientApi::register_account(const RegistrationForm& form) const {
    _request("POST", "/api/client/register/", form);
}

LoginResult MerchantClientApi::login(const LoginForm& form) const {
    return _request("POST", "/api/client/login/", form).get<LoginResult>();
}

AccountProfile MerchantClientApi::fetch_account_profile() const {
    return model::reading::record_of<AccountProfile>(
        _request("GET", "/api/client/account/profile/"), "profile");
}

AccountProfile MerchantClientApi::save_account_profile(const std::string& phone,
                                                       const std::string& email) const {
    const ordered_json body{{"phone", phone}, {"email", email}};
    return model::reading::record_of<AccountProfile>(
        _request("POST", "/api/client/account/profile/", body), "profile");
}

void MerchantClientApi::change_password(const std::string& old_password,
                                        const std::string& new_password,
                                        const std::string& new_password_confirm) const {
    const ordered_json body{{"old_password", old_password},
                            {"new_password", new_password},
                            {"new_password_confirm", new_password_confirm}};
    _request("POST", "/api/client/account/password/change/", body);
}

void MerchantClientApi::request_password_reset_code(const std::string& email) const {
    _request("POST", "/api/client/account/password/reset/request/", ordered_json{{"email", email}});
}

void MerchantClientApi::confirm_password_reset_code(
    const PasswordResetConfirmation& confirmation) const {
    _request("POST", "/api/client/account/password/reset/confirm/", confirmation);
}

}  // namespace kestrova::api
