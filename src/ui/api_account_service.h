#pragma once

#include "ui/logic/account_service.h"

namespace kestrova::ui {

// AccountService over the service's HTTP API.
class ApiAccountService final : public AccountService {
  public:
    LoginReply login(const ServiceEndpoint& endpoint, const LoginRequest& request) override;
    void register_account(const ServiceEndpoint& endpoint, const RegisterPayload& payload) override;
    void request_password_reset_code(const ServiceEndpoint& endpoint,
                                     const std::string& email) override;
    void confirm_password_reset_code(const ServiceEndpoint& endpoint,
                                     const PasswordResetConfirmPayload& payload) override;
    model::SupportContact fetch_support_contact(const ServiceEndpoint& endpoint) override;
    std::string download(const std::string& url, std::size_t max_bytes,
                         int timeout_seconds) override;
};

}  // namespace kestrova::ui
