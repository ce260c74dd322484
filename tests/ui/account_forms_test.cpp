#include <string>

#include <gtest/gtest.h>

#include "ui/logic/account_forms.h"
#include "ui/logic/client_session.h"
#include "ui/memory_settings.h"
#include "ui/validation_text.h"

namespace kestrova::ui {
namespace {

using testing::validation_text;

struct PhoneCase {
    const char* input;
    const char* result;  // nullptr: refused
};

TEST(RegisterValidationTest, PhoneNumbers) {
    const PhoneCase cases[] = {
        {"138-1234 5678", "13812345678"},
        {" 13812345678 ", "13812345678"},
        {"19912345678", "19912345678"},
        {"", ""},
        {" - ", ""},
        // Any white space counts, the full-width blank and the no-break space of an input method
        // too.
        {"138\u30001234\u00a05678", "13812345678"},
        {"\t138-1234-5678\n", "13812345678"},
        {"12812345678", nullptr},
        {"1381234567", nullptr},
        {"138123456789", nullptr},
        {"1381234567a", nullptr},
        {"23812345678", nullptr},
        {"１3812345678", nullptr},
    };
    for (const auto& c : cases) {
        if (c.result != nullptr) {
            EXPECT_EQ(normalize_register_phone(c.input), c.result) << c.input;
        } else {
            EXPECT_EQ(validation_text([&] { normalize_register_phone(c.input); }),
                      "请输入正确的手机号。")
                << c.input;
        }
    }
}

struct EmailCase {
    const char* input;
    const char* result;
};

TEST(RegisterValidationTest, EmailAddresses) {
    const EmailCase cases[] = {
        {" Boss@Example.COM ", "boss@example.com"},
        {"a@b.c", "a@b.c"},
        {"a.b@mail.example.cn", "a.b@mail.example.cn"},
        {"", ""},
        {"a@b", nullptr},
        {"@b.c", nullptr},
        {"a@.c", nullptr},
        {"a@b.", nullptr},
        {"a b@c.d", nullptr},
        {"a@b@c.d", nullptr},
        {"张三@例子.中国", "张三@例子.中国"},
    };
    for (const auto& c : cases) {
        if (c.result != nullptr) {
            EXPECT_EQ(normalize_register_email(c.input), c.result) << c.input;
        } else {
            EXPECT_EQ(validation_text([&] { normalize_register_email(c.input); }),
                      "请输入正确的邮箱。")
                << c.input;
        }
    }
}

TEST(RegisterValidationTest, PayloadNeedsPhoneOrEmailAndCarriesOnlyItsFields) {
    EXPECT_EQ(validation_text([] {
                  build_register_payload({"shop", "pw", "pw", "", ""});
              }),
              "手机号和邮箱至少填写一个，用于账号审核和密码找回。");
    // Phone is checked before e-mail.
    EXPECT_EQ(validation_text([] {
                  build_register_payload({"shop", "pw", "pw", "12", "bad"});
              }),
              "请输入正确的手机号。");
    const auto payload =
        build_register_payload({" shop ", " pw1", "pw2 ", "138 1234-5678", "A@B.CN"});
    EXPECT_EQ(payload.username, "shop");
    EXPECT_EQ(payload.password, " pw1");  // not the client's business: sent as given
    EXPECT_EQ(payload.password_confirm, "pw2 ");
    EXPECT_EQ(payload.phone, "13812345678");
    EXPECT_EQ(payload.email, "a@b.cn");
}

struct ResetCase {
    PasswordResetInput input;
    const char* message;
};

TEST(PasswordResetValidationTest, RulesInOrder) {
    const ResetCase cases[] = {
        {{"bad", "", "", ""}, "请输入正确的邮箱。"},
        {{"  ", "123456", "password1", "password1"}, "请输入注册邮箱。"},
        {{"a@b.cn", "  ", "password1", "password1"}, "请输入验证码。"},
        {{"a@b.cn", "123456", "", ""}, "请输入新密码。"},
        {{"a@b.cn", "123456", "1234567", "1234567"}, "密码长度不能少于 8 位。"},
        {{"a@b.cn", "123456", "密码密码密码密", "密码密码密码密"}, "密码长度不能少于 8 位。"},
        {{"a@b.cn", "123456", "password1", "password2"}, "两次输入的新密码不一致。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validation_text([&] { build_password_reset_confirm_payload(c.input); }),
                  c.message);
    }
    const auto payload = build_password_reset_confirm_payload(
        {"  Shop@Example.CN ", " 123456 ", " new pass ", " new pass "});
    EXPECT_EQ(payload.email, "shop@example.cn");
    EXPECT_EQ(payload.code, "123456");
    EXPECT_EQ(payload.new_password, " new pass ");
    // Eight Chinese characters count as eight.
    EXPECT_NO_THROW(build_password_reset_confirm_payload(
        {"a@b.cn", "1", "密码密码密码密码", "密码密码密码密码"}));
}

TEST(PasswordChangeValidationTest, RulesInOrderAndNothingTrimmed) {
    EXPECT_NE(validation_text([] {
                  build_password_change_payload("", "password1", "password1");
              }).find("当前密码"),
              std::string::npos);
    EXPECT_EQ(validation_text([] { build_password_change_payload("old", "", ""); }),
              "请输入新密码。");
    EXPECT_EQ(validation_text([] { build_password_change_payload("old", "short", "short"); }),
              "密码长度不能少于 8 位。");
    EXPECT_EQ(
        validation_text([] { build_password_change_payload("old", "password1", "password"); }),
        "两次输入的新密码不一致。");
    const auto payload = build_password_change_payload(" old ", " password ", " password ");
    EXPECT_EQ(payload.old_password, " old ");
    EXPECT_EQ(payload.new_password, " password ");
}

TEST(LoginValidationTest, AccountTrimmedPasswordAsTyped) {
    EXPECT_EQ(validation_text([] { validate_login_input("  ", "pw"); }), "请输入账号和密码。");
    EXPECT_EQ(validation_text([] { validate_login_input("shop", ""); }), "请输入账号和密码。");
    const auto input = validate_login_input(" shop ", " pw ");
    EXPECT_EQ(input.username, "shop");
    EXPECT_EQ(input.password, " pw ");
    EXPECT_EQ(password_reset_initial_email(" a@b.cn "), "a@b.cn");
    EXPECT_EQ(password_reset_initial_email("shop"), "");
}

TEST(ResendCountdownTest, SixtySecondsThenSendAgain) {
    ResendCountdown countdown;
    EXPECT_EQ(countdown.button_text(), "发送验证码");
    countdown.start();
    EXPECT_EQ(countdown.button_text(), "60秒后可重新发送");
    std::string last_counting;
    int ticks = 0;
    while (countdown.running()) {
        last_counting = countdown.button_text();
        countdown.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(last_counting, "1秒后可重新发送");
    EXPECT_EQ(countdown.button_text(), "发送验证码");
    EXPECT_FALSE(countdown.tick());
}

TEST(BaseUrlTest, LegacyRootsBecomeTheDefault) {
    const std::string fallback = "https://api.example.cn";
    const std::vector<std::string> legacy{"http://old.example.cn"};
    EXPECT_EQ(normalize_client_base_url(" http://old.example.cn/ ", fallback, legacy), fallback);
    EXPECT_EQ(normalize_client_base_url("https://other.cn//", fallback, legacy),
              "https://other.cn");

    testing::MemorySettings settings;
    EXPECT_EQ(migrate_legacy_base_url(settings, "http://old.example.cn/", fallback, legacy),
              fallback);
    EXPECT_EQ(settings.values["base_url"], fallback);

    testing::MemorySettings untouched;
    EXPECT_EQ(migrate_legacy_base_url(untouched, "https://api.example.cn/", fallback, legacy),
              "https://api.example.cn/");
    EXPECT_EQ(migrate_legacy_base_url(untouched, "", fallback, legacy), "");
    EXPECT_TRUE(untouched.writes.empty());
}

TEST(ShellTextTest, NavigationOrderLoginFieldsAndAccountText) {
    std::vector<std::string> keys;
    for (const auto& item : client_main_nav_items) {
        keys.emplace_back(item.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"manual", "review", "tasks", "history", "settings"}));
    ASSERT_EQ(client_login_visible_fields.size(), 2u);
    EXPECT_EQ(client_login_visible_fields[0].key, "username");
    EXPECT_EQ(client_login_visible_fields[1].key, "password");
    for (const auto& field : client_login_visible_fields) {
        EXPECT_NE(field.label, "服务器地址");
    }
    EXPECT_EQ(current_account_text("张三商户", "shop"), "当前账号：张三商户");
    EXPECT_EQ(current_account_text("", "shop"), "当前账号：shop");
    EXPECT_EQ(current_account_text("", ""), "当前账号：账号");
    EXPECT_EQ(login_device_name("FRONT-DESK"), "FRONT-DESK 客户端");
    EXPECT_EQ(login_device_name(""), "Windows 客户端");
}

}  // namespace
}  // namespace kestrova::ui
