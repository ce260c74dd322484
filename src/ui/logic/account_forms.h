#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "api/payloads.h"

// Validation and payloads of the login page's account dialogs and of the password change.
namespace kestrova::ui {

// A form rule failed; the text is shown to the user as it is.
class ValidationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr int MIN_PASSWORD_LENGTH = 8;

// Whitespace and "-" removed; a non-empty result must be an 11-digit mainland mobile number.
std::string normalize_register_phone(std::string_view text);
// Trimmed and lower-cased; a non-empty result must look like name@domain.tld.
std::string normalize_register_email(std::string_view text);

// The phone and e-mail of an account: each normalised as above, and at least one given.
struct ContactDetails {
    std::string phone;
    std::string email;
};
ContactDetails normalize_contact_details(std::string_view phone, std::string_view email);

struct RegisterInput {
    std::string username;
    std::string password;
    std::string password_confirm;
    std::string phone;
    std::string email;
};

using RegisterPayload = api::RegistrationForm;

RegisterPayload build_register_payload(const RegisterInput& input);

struct PasswordResetInput {
    std::string email;
    std::string code;
    std::string new_password;
    std::string new_password_confirm;
};

using PasswordResetConfirmPayload = api::PasswordResetConfirmation;

PasswordResetConfirmPayload build_password_reset_confirm_payload(const PasswordResetInput& input);

struct PasswordChangePayload {
    std::string old_password;
    std::string new_password;
    std::string new_password_confirm;
};

PasswordChangePayload build_password_change_payload(std::string_view old_password,
                                                    std::string_view new_password,
                                                    std::string_view new_password_confirm);

// The login form's check before any call: "请输入账号和密码。" when either is empty.
struct LoginInput {
    std::string username;
    std::string password;
};
LoginInput validate_login_input(std::string_view username_text, std::string_view password_text);

// The e-mail the reset dialog starts with: the login account when it looks like an address.
std::string password_reset_initial_email(std::string_view login_account);

}  // namespace kestrova::ui
