#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qt_test_support.h"
#include "support/service_sandbox.h"
#include "ui/account_dialogs.h"
#include "ui/api_account_service.h"
#include "ui/client_style.h"
#include "ui/memory_settings.h"

namespace kestrova::ui {
namespace {

constexpr const char* EMAIL = "shop@example.cn";

class AccountDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensure_application();
        sandbox_.control("POST", "seed",
                         {{"username", "老商户"}, {"password", "password1"}, {"email", EMAIL}});
    }

    AccountDialogContext context() {
        return {service_, messages_, settings_, {sandbox_.http_url(), "", "", ""}};
    }

    nlohmann::json bodies(const std::string& path) const {
        nlohmann::json found = nlohmann::json::array();
        for (const auto& entry : sandbox_.requests()) {
            if (entry.value("path", "") == path) {
                EXPECT_FALSE(test::has_header(entry, "X-Client-Version"));
                EXPECT_FALSE(test::has_header(entry, "X-Device-ID"));
                found.push_back(nlohmann::json::parse(entry.at("body").get<std::string>()));
            }
        }
        return found;
    }

    test::ServiceSandbox sandbox_;
    ApiAccountService service_;
    testing::RecordingPresenter messages_;
    testing::MemorySettings settings_;
};

struct RegisterCase {
    const char* username;
    const char* phone;
    const char* email;
    const char* kind;
    const char* title;
    const char* text;
};

TEST_F(AccountDialogTest, RegistrationValidatesThenSubmitsExactlyItsFields) {
    const RegisterCase cases[] = {
        {"新商户", "", "", "warning", "缺少信息",
         "手机号和邮箱至少填写一个，用于账号审核和密码找回。"},
        {"新商户", "12812345678", "", "warning", "缺少信息", "请输入正确的手机号。"},
        {"新商户", "1381234567", "", "warning", "缺少信息", "请输入正确的手机号。"},
        {"新商户", "", "no-at.cn", "warning", "缺少信息", "请输入正确的邮箱。"},
        {"老商户", "13812345678", "", "error", "申请失败", "用户名已存在"},
        {"新商户", "138-1234 5678", " New@Example.CN ", "information", "申请已提交",
         "账号已提交，等待管理员审核后即可登录。"},
    };
    for (const auto& c : cases) {
        RegisterDialog dialog(context());
        testing::commit_text(dialog.field("username"), std::string(c.username));
        testing::commit_text(dialog.field("password"), std::string("password1"));
        testing::commit_text(dialog.field("password_confirm"), std::string("password1"));
        testing::commit_text(dialog.field("phone"), std::string(c.phone));
        testing::commit_text(dialog.field("email"), std::string(c.email));
        messages_.shown.clear();
        dialog.submit_button()->click();
        ASSERT_EQ(messages_.shown.size(), 1u) << c.text;
        EXPECT_EQ(messages_.last().kind, c.kind);
        EXPECT_EQ(messages_.last().title, c.title);
        EXPECT_EQ(messages_.last().text, c.text);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, std::string(c.kind) == "information");
    }
    const auto sent = bodies("/api/client/register/");
    ASSERT_EQ(sent.size(), 2u);  // validation failures never reach the service
    EXPECT_EQ(sent[1], (nlohmann::json{{"username", "新商户"},
                                       {"password", "password1"},
                                       {"password_confirm", "password1"},
                                       {"phone", "13812345678"},
                                       {"email", "new@example.cn"}}));
}

struct ResetCase {
    const char* email;
    const char* code;
    const char* password;
    const char* confirm;
    const char* text;
};

TEST_F(AccountDialogTest, ResetConfirmationRulesAreCheckedBeforeAnyCall) {
    const ResetCase cases[] = {
        {"bad", "1", "password2", "password2", "请输入正确的邮箱。"},
        {"", "1", "password2", "password2", "请输入注册邮箱。"},
        {EMAIL, " ", "password2", "password2", "请输入验证码。"},
        {EMAIL, "1", "", "", "请输入新密码。"},
        {EMAIL, "1", "short12", "short12", "密码长度不能少于 8 位。"},
        {EMAIL, "1", "password2", "password3", "两次输入的新密码不一致。"},
    };
    PasswordResetDialog dialog(context(), "");
    for (const auto& c : cases) {
        testing::commit_text(dialog.field("email"), std::string(c.email));
        testing::commit_text(dialog.field("code"), std::string(c.code));
        testing::commit_text(dialog.field("new_password"), std::string(c.password));
        testing::commit_text(dialog.field("new_password_confirm"), std::string(c.confirm));
        messages_.shown.clear();
        dialog.confirm_button()->click();
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.last().title, "信息不完整");
        EXPECT_EQ(messages_.last().text, c.text);
    }
    EXPECT_TRUE(bodies("/api/client/account/password/reset/confirm/").empty());
}

TEST_F(AccountDialogTest, CodeRequestCountdownAndResetAgainstTheService) {
    // The account text of the login page starts the e-mail row when it is an address.
    EXPECT_EQ(PasswordResetDialog(context(), " shop@example.cn ").field("email")->text(),
              QString::fromUtf8(EMAIL));
    EXPECT_TRUE(PasswordResetDialog(context(), "老商户").field("email")->text().isEmpty());

    PasswordResetDialog dialog(context(), "");
    struct SendCase {
        const char* email;
        const char* kind;
        const char* title;
        const char* text;
    };
    const SendCase refused[] = {
        {"not-an-address", "warning", "邮箱不正确", "请输入正确的邮箱。"},
        {"  ", "warning", "缺少邮箱", "请输入注册邮箱。"},
        {"nobody@example.cn", "error", "发送失败", "该邮箱未绑定账号"},
    };
    for (const auto& c : refused) {
        testing::commit_text(dialog.field("email"), std::string(c.email));
        messages_.shown.clear();
        dialog.send_code_button()->click();
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.last().kind, c.kind);
        EXPECT_EQ(messages_.last().title, c.title);
        EXPECT_EQ(messages_.last().text, c.text);
        EXPECT_TRUE(dialog.send_code_button()->isEnabled());
    }

    testing::commit_text(dialog.field("email"), std::string(" Shop@Example.CN "));
    messages_.shown.clear();
    dialog.send_code_button()->click();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.last().title, "验证码已发送");
    EXPECT_EQ(messages_.last().text, "如果该邮箱已绑定可用账号，验证码将发送到邮箱。");
    EXPECT_EQ(bodies("/api/client/account/password/reset/request/").back(),
              (nlohmann::json{{"email", EMAIL}}));

    // The countdown is driven by the dialog's one-second timer; the test ticks it.
    EXPECT_EQ(to_utf8(dialog.send_code_button()->text()), "60秒后可重新发送");
    EXPECT_FALSE(dialog.send_code_button()->isEnabled());
    for (int second = 1; second < 60; ++second) {
        dialog.countdown_tick();
    }
    EXPECT_EQ(to_utf8(dialog.send_code_button()->text()), "1秒后可重新发送");
    EXPECT_FALSE(dialog.send_code_button()->isEnabled());
    dialog.countdown_tick();
    EXPECT_EQ(to_utf8(dialog.send_code_button()->text()), "发送验证码");
    EXPECT_TRUE(dialog.send_code_button()->isEnabled());

    const std::string code =
        sandbox_.control("GET", std::string("reset_code?email=") + EMAIL).at("code");
    ASSERT_FALSE(code.empty());
    testing::commit_text(dialog.field("code"), std::string(code == "000000" ? "999999" : "000000"));
    testing::commit_text(dialog.field("new_password"), std::string("password2"));
    testing::commit_text(dialog.field("new_password_confirm"), std::string("password2"));
    messages_.shown.clear();
    dialog.confirm_button()->click();
    EXPECT_EQ(messages_.last().kind, "error");
    EXPECT_EQ(messages_.last().title, "重置失败");
    EXPECT_EQ(messages_.last().text, "验证码错误或已过期");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    testing::commit_text(dialog.field("code"), " " + code + " ");
    dialog.confirm_button()->click();
    EXPECT_EQ(messages_.last().title, "已重置");
    EXPECT_EQ(messages_.last().text, "密码已重置，请使用新密码登录。");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(bodies("/api/client/account/password/reset/confirm/").back(),
              (nlohmann::json{{"email", EMAIL},
                              {"code", code},
                              {"new_password", "password2"},
                              {"new_password_confirm", "password2"}}));
}

}  // namespace
}  // namespace kestrova::ui
