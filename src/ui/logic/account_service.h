#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "api/records.h"
#include "model/support_contact.h"
#include "ui/logic/account_forms.h"

// The service calls of the login page, its dialogs and the support contact. Every failure is a
// kestrova::api::MerchantClientApiError whose text is fit to show; the production implementation
// sits on MerchantClientApi, tests use a scripted one.
namespace kestrova::ui {

struct ServiceEndpoint {
    std::string base_url;
    std::string client_version;
    std::string device_id;
    std::string device_token;
};

using LoginRequest = api::LoginForm;
using LoginReply = api::LoginResult;

class AccountService {
  public:
    virtual ~AccountService() = default;
    virtual LoginReply login(const ServiceEndpoint& endpoint, const LoginRequest& request) = 0;
    virtual void register_account(const ServiceEndpoint& endpoint,
                                  const RegisterPayload& payload) = 0;
    virtual void request_password_reset_code(const ServiceEndpoint& endpoint,
                                             const std::string& email) = 0;
    virtual void confirm_password_reset_code(const ServiceEndpoint& endpoint,
                                             const PasswordResetConfirmPayload& payload) = 0;
    // The service's contact, normalised (the defaults when the reply has no `contact` object).
    virtual model::SupportContact fetch_support_contact(const ServiceEndpoint& endpoint) = 0;
    // Raw bytes of a plain GET (no service headers), at most max_bytes, bounded by the time-out.
    virtual std::string download(const std::string& url, std::size_t max_bytes,
                                 int timeout_seconds) = 0;
};

}  // namespace kestrova::ui
