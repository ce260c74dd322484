#include "ui/logic/account_forms.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace kestrova::ui {

namespace {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes of the UTF-8 character that starts with this lead byte (1 for a stray byte).
std::size_t utf8_char_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// One or more characters that are neither "@" nor white space (multi-byte UTF-8 counts as such a
// character unless it is a Unicode space, which trim recognises).
bool is_address_part(std::string_view part) {
    if (part.empty()) {
        return false;
    }
    if (std::any_of(part.begin(), part.end(),
                    [](char c) { return c == '@' || is_ascii_space(c); })) {
        return false;
    }
    // A Unicode space anywhere inside would survive the ASCII check; trimming each piece of the
    // part around it tells.
    return core::trim(part) == part && part.find("\u3000") == std::string_view::npos &&
           part.find("\u00a0") == std::string_view::npos;
}

}  // namespace

std::string normalize_register_phone(std::string_view text) {
    // Every white space character goes (an input method's full-width blank too), and every "-".
    std::string digits;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto piece =
            text.substr(pos, utf8_char_length(static_cast<unsigned char>(text[pos])));
        pos += piece.size();
        if (piece != "-" && !core::trim(piece).empty()) {
            digits += piece;
        }
    }
    if (digits.empty()) {
        return digits;
    }
    const bool valid = digits.size() == 11 && digits[0] == '1' && digits[1] >= '3' &&
                       digits[1] <= '9' && std::all_of(digits.begin(), digits.end(), is_digit);
    if (!valid) {
        throw ValidationError("请输入正确的手机号。");
    }
    return digits;
}

std::string normalize_register_email(std::string_view text) {
    const std::string email = core::to_lower_ascii(core::trim(text));
    if (email.empty()) {
        return email;
    }
    const auto at = email.find('@');
    bool valid = at != std::string::npos && is_address_part(std::string_view(email).substr(0, at));
    if (valid) {
        // After the "@": some characters, a ".", some characters; the "." may be any of the dots.
        const std::string_view domain = std::string_view(email).substr(at + 1);
        valid = false;
        for (auto dot = domain.find('.'); dot != std::string_view::npos;
             dot = domain.find('.', dot + 1)) {
            if (is_address_part(domain.substr(0, dot)) && is_address_part(domain.substr(dot + 1))) {
                valid = true;
                break;
            }
        }
    }
    if (!valid) {
        throw ValidationError("请输入正确的邮箱。");
    }
    return email;
}

ContactDetails normalize_contact_details(std::string_view phone, std::string_view email) {
    ContactDetails contact{normalize_register_phone(phone), normalize_register_email(email)};
    if (contact.phone.empty() && contact.email.empty()) {
        throw ValidationError("手机号和邮箱至少填写一个，用于账号审核和密码找回。");
    }
    return contact;
}

RegisterPayload build_register_payload(const RegisterInput& input) {
    ContactDetails contact = normalize_contact_details(input.phone, input.email);
    return {core::trim(input.username), input.password, input.password_confirm,
            std::move(contact.phone), std::move(contact.email)};
}

PasswordResetConfirmPayload build_password_reset_confirm_payload(const PasswordResetInput& input) {
    const std::string email = normalize_register_email(input.email);
    if (email.empty()) {
        throw ValidationError("请输入注册邮箱。");
    }
    const std::string code = core::trim(input.code);
    if (code.empty()) {
        throw ValidationError("请输入验证码。");
    }
    if (input.new_password.empty()) {
        throw ValidationError("请输入新密码。");
    }
    if (core::utf8_length(core::sanitize_utf8(input.new_password)) <
        static_cast<std::size_t>(MIN_PASSWORD_LENGTH)) {
        throw ValidationError("密码长度不能少于 8 位。");
    }
    if (input.new_password != input.new_password_confirm) {
        throw ValidationError("两次输入的新密码不一致。");
    }
    return {email, code, input.new_password, input.new_password_confirm};
}

PasswordChangePayload build_password_change_payload(std::string_view old_password,
                                                    std::string_view new_password,
                                                    std::string_view new_password_confirm) {
    if (old_password.empty()) {
        throw ValidationError("请输入当前密码。");
    }
    if (new_password.empty()) {
        throw ValidationError("请输入新密码。");
    }
    if (core::utf8_length(core::sanitize_utf8(new_password)) <
        static_cast<std::size_t>(MIN_PASSWORD_LENGTH)) {
        throw ValidationError("密码长度不能少于 8 位。");
    }
    if (new_password != new_password_confirm) {
        throw ValidationError("两次输入的新密码不一致。");
    }
    return {std::string(old_password), std::string(new_password),
            std::string(new_password_confirm)};
}

LoginInput validate_login_input(std::string_view username_text, std::string_view password_text) {
    LoginInput input{core::trim(username_text), std::string(password_text)};
    if (input.username.empty() || input.password.empty()) {
        throw ValidationError("请输入账号和密码。");
    }
    return input;
}

std::string password_reset_initial_email(std::string_view login_account) {
    const std::string account = core::trim(login_account);
    return account.find('@') != std::string::npos ? account : std::string();
}

}  // namespace kestrova::ui
