#pragma once

#include <cstddef>
#include <string>

#include "ui/logic/account_service.h"

namespace kestrova::ui {

// An account service that reaches nothing: every call succeeds with an empty answer. Tests derive
// from it and script only the calls they are about.
class OfflineAccountService : public AccountService {
  public:
    LoginReply login(const ServiceEndpoint&, const LoginRequest&) override { return {}; }
    void register_account(const ServiceEndpoint&, const RegisterPayload&) override {}
    void request_password_reset_code(const ServiceEndpoint&, const std::string&) override {}
    void confirm_password_reset_code(const ServiceEndpoint&,
                                     const PasswordResetConfirmPayload&) override {}
    model::SupportContact fetch_support_contact(const ServiceEndpoint&) override { return {}; }
    std::string download(const std::string&, std::size_t, int) override { return {}; }
};

}  // namespace kestrova::ui
