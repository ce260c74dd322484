// The e-mail settings frame, offscreen, against the service sandbox and a real SMTP server
// (aiosmtpd): provider profiles, the code kept on this computer, the test mail.
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "mail/curl_smtp_transport.h"
#include "mail/mail_test_support.h"
#include "mail/smtp_sender.h"
#include "net/ca_bundle.h"
#include "settings_test_support.h"
#include "shown_english.h"
#include "ui/client_style.h"
#include "ui/email_settings_frame.h"

namespace kestrova::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* SENDER = "merchant@example.com";
constexpr const char* RECIPIENT = "buyer@example.net";
constexpr const char* CODE_163 = "auth-163-Secret";
constexpr const char* CODE_QQ = "qq-Secret-7788";
constexpr const char* SMTP_CODE = "smtp-Secret-4455";

class EmailSettingsTest : public testing::SettingsFixture {
  protected:
    EmailSettingsTest() {
        std::filesystem::create_directory(received_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", log_));
    }
    ~EmailSettingsTest() override { spdlog::set_default_logger(previous_logger_); }

    // SMTP over libcurl trusting the test CA, as SSL_CERT_FILE would tell it to.
    TestMailSender test_mail_sender() override {
        return [ca = pki_.ca_certificate().string()](const std::string& recipient,
                                                     const mail::SmtpParameters& parameters) {
            mail::CurlSmtpTransport transport({5s, 5s, 30s}, [ca](const std::string& name) {
                return name == net::CA_BUNDLE_ENVIRONMENT_VARIABLE ? std::optional<std::string>(ca)
                                                                   : std::nullopt;
            });
            core::SystemClock clock;
            return mail::SmtpSender(transport, clock).send_test_email(recipient, parameters);
        };
    }

    EmailSettingsFrame& frame() const { return *view().email(); }
    std::string shown(const char* field) const { return to_utf8(frame().field(field)->text()); }

    // The user picks a provider in the drop-down.
    void choose(const std::string& choice) {
        frame().provider_box()->setCurrentText(to_qstring(choice));
        emit frame().provider_box()->textActivated(to_qstring(choice));
    }
    void type(const char* field, const std::string& text) {
        testing::commit_text(frame().field(field), text);
    }
    void save() {
        frame().save_button()->click();
        const auto message = next_message();
        EXPECT_EQ(message.title, "已保存");
        EXPECT_EQ(message.text, "邮箱设置已保存到本地");
    }

    std::unique_ptr<mail::test::SmtpTestServer> start_server(
        const mail::test::TestPki::Identity& identity) {
        mail::test::ServerOptions options;
        options.mode = "tls";
        options.identity = identity;
        options.login = SENDER;
        options.password = SMTP_CODE;
        return std::make_unique<mail::test::SmtpTestServer>(received_, options);
    }

    // The own mailbox at the test server, typed into the form and not saved.
    void type_own_mailbox(int port) {
        choose("自定义");
        type("email_smtp_server", "127.0.0.1");
        type("email_smtp_port", std::to_string(port));
        type("email_address", SENDER);
        type("email_password", SMTP_CODE);
    }

    // No log line and no request to the service carries any of the codes.
    void expect_codes_kept_here() const {
        for (const auto& line : log_->last_formatted()) {
            for (const char* code : {CODE_163, CODE_QQ, SMTP_CODE}) {
                EXPECT_EQ(line.find(code), std::string::npos) << line;
            }
        }
        const std::string requests = sandbox_.requests().dump();
        for (const char* code : {CODE_163, CODE_QQ, SMTP_CODE}) {
            EXPECT_EQ(requests.find(code), std::string::npos) << code;
        }
    }

    mail::test::TestPki pki_{dir_.path()};
    std::filesystem::path received_ = dir_ / "received";
    std::shared_ptr<spdlog::logger> previous_logger_ = spdlog::default_logger();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_ =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);
};

TEST_F(EmailSettingsTest, ABadPortOrAddressIsRefusedAndNothingIsSaved) {
    open_window();
    EXPECT_TRUE(frame().save_button()->isEnabled()) << "the official mailbox needs no fields";
    choose("自定义");
    type("email_smtp_server", "smtp.example.com");
    type("email_address", "shop@example.com");
    type("email_smtp_port", "465");
    ASSERT_TRUE(frame().save_button()->isEnabled());
    const std::string stored_provider = store_.load_email_config().email_provider;
    const struct {
        const char* field;
        const char* value;
        const char* message;
    } rows[] = {
        {"email_smtp_port", "abc", "SMTP端口应为 1 到 65535 之间的整数"},
        {"email_smtp_port", "70000", "SMTP端口应为 1 到 65535 之间的整数"},
        {"email_address", "not-an-email", "邮箱地址格式不正确，例如 name@example.com"},
        {"email_address", "", "请输入邮箱地址"},
    };
    for (const auto& row : rows) {
        const std::string good = shown(row.field);
        type(row.field, row.value);
        const auto* message =
            frame().findChild<QLabel*>(QString::fromUtf8(row.field) + QStringLiteral("_error"));
        ASSERT_NE(message, nullptr) << row.field;
        EXPECT_EQ(to_utf8(message->text()), row.message) << row.value;
        EXPECT_FALSE(message->isHidden()) << row.value;
        EXPECT_FALSE(frame().save_button()->isEnabled()) << row.value;
        EXPECT_EQ(testing::english_in(frame()), "") << row.value;
        frame().save_button()->click();
        EXPECT_EQ(store_.load_email_config().email_provider, stored_provider) << row.value;
        EXPECT_FALSE(store_.get_pending_email_config_sync().has_value()) << row.value;
        type(row.field, good);
        EXPECT_TRUE(frame().save_button()->isEnabled()) << row.value;
    }
    expect_no_message_left();
}

TEST_F(EmailSettingsTest, OwnOfficialOwnLosesNothingAndTheCodeNeverLeaves) {
    open_window();
    EXPECT_EQ(to_utf8(frame().provider_box()->currentText()), "官方邮件代发");
    EXPECT_FALSE(frame().field("email_address")->isEnabled());

    choose("163");
    EXPECT_TRUE(frame().field("email_address")->isEnabled());
    EXPECT_EQ(shown("email_smtp_server"), "smtp.163.com");
    EXPECT_EQ(shown("email_smtp_port"), "465");
    type("email_address", "shop@163.com");
    type("email_password", CODE_163);
    EXPECT_EQ(frame().field("email_password")->displayText(), QString(15, QLatin1Char('*')));
    save();
    choose("qq");
    EXPECT_EQ(shown("email_address"), "");
    type("email_address", "店铺@qq.com");
    type("email_password", CODE_QQ);
    save();

    choose("官方邮件代发");
    for (const char* field :
         {"email_smtp_server", "email_smtp_port", "email_address", "email_password"}) {
        EXPECT_EQ(shown(field), "") << field;
        EXPECT_FALSE(frame().field(field)->isEnabled()) << field;
    }
    save();
    EXPECT_TRUE(store_.load_email_config().is_official());
    const auto official = store_.get_pending_email_config_sync();
    ASSERT_TRUE(official.has_value());
    EXPECT_EQ(official->provider, "official");
    EXPECT_EQ(official->email_address, "");

    choose("163");
    EXPECT_EQ(shown("email_address"), "shop@163.com");
    EXPECT_EQ(shown("email_password"), CODE_163);
    choose("qq");
    EXPECT_EQ(shown("email_address"), "店铺@qq.com");
    EXPECT_EQ(shown("email_password"), CODE_QQ);
    EXPECT_EQ(shown("email_smtp_server"), "smtp.qq.com");

    // Saving with the code field empty keeps the code saved before.
    frame().field("email_password")->clear();
    save();
    EXPECT_EQ(store_.load_email_config().email_password, CODE_QQ);
    EXPECT_EQ(store_.load_email_profile("163").email_password, CODE_163);

    // What waits for the upload has no code, and the service (which refuses any password
    // member) takes it.
    const auto pending = store_.get_pending_email_config_sync();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->provider, "qq");
    EXPECT_EQ(pending->email_address, "店铺@qq.com");
    const auto stored = api().save_email_config(*pending);
    EXPECT_EQ(stored.provider, "qq");
    EXPECT_EQ(account_state().at("email_configs").back().at("email_address"), "店铺@qq.com");

    // A window opened later shows what was saved.
    app_.reset();
    open_window();
    EXPECT_EQ(to_utf8(frame().provider_box()->currentText()), "qq");
    EXPECT_EQ(shown("email_password"), CODE_QQ);
    settle();
    expect_codes_kept_here();
    expect_no_message_left();
}

TEST_F(EmailSettingsTest, TheOfficialFallBackIsSavedWithTheMailboxAndOnlyForAnOwnOne) {
    open_window();
    QCheckBox* fallback = frame().fallback_box();
    EXPECT_EQ(fallback->text(), QStringLiteral("自有邮箱失败时改用官方代发"));
    EXPECT_FALSE(fallback->isChecked());
    EXPECT_FALSE(fallback->isEnabled()) << "the official mailbox has nothing to fall back from";

    choose("163");
    EXPECT_TRUE(fallback->isEnabled());
    type("email_address", "shop@163.com");
    type("email_password", CODE_163);
    fallback->setChecked(true);
    save();
    EXPECT_EQ(store_.get_setting(store::EMAIL_OFFICIAL_FALLBACK_KEY), "1");

    app_.reset();
    open_window();
    EXPECT_TRUE(frame().fallback_box()->isChecked());
    frame().fallback_box()->setChecked(false);
    save();
    EXPECT_EQ(store_.get_setting(store::EMAIL_OFFICIAL_FALLBACK_KEY), "0");
    settle();
    expect_no_message_left();
}

TEST_F(EmailSettingsTest, TestMailIsDeliveredFromTheFormAsTyped) {
    auto server = start_server(pki_.issue_server("server", "IP:127.0.0.1"));
    open_window();
    type_own_mailbox(server->port());
    prompts_.text_answers = {std::string("  ") + RECIPIENT + " "};
    frame().test_button()->click();
    ASSERT_EQ(prompts_.asked.size(), 1U);
    EXPECT_EQ(prompts_.asked[0].title, "检测邮箱设置");
    EXPECT_EQ(prompts_.asked[0].text, "测试收件邮箱：");
    const auto message = next_message();
    EXPECT_EQ(message.kind, "information");
    EXPECT_EQ(message.title, "检测成功");
    EXPECT_EQ(message.text, std::string("测试邮件已发送到 ") + RECIPIENT);
    EXPECT_TRUE(frame().test_button()->isEnabled());

    const auto events = server->events_until("MESSAGE ");
    std::istringstream line(events.back());
    std::string word, file, mail_from, rcpt_to;
    line >> word >> file >> mail_from >> rcpt_to;
    EXPECT_EQ(mail_from, SENDER);
    EXPECT_EQ(rcpt_to, RECIPIENT);
    const auto parsed = mail::test::parse_with_python(file);
    EXPECT_EQ(parsed.at("subject"), "Kestrova邮箱配置测试");
    EXPECT_EQ(parsed.at("to"), RECIPIENT);
    EXPECT_EQ(parsed.at("parts").at(0).at("text"), "这是一封 Kestrova 客户端邮箱配置测试邮件。");
    // Testing saves nothing.
    EXPECT_EQ(store_.load_email_config().email_provider, "");
    EXPECT_FALSE(store_.get_pending_email_config_sync().has_value());
    expect_codes_kept_here();
    expect_no_message_left();
}

TEST_F(EmailSettingsTest, ServerWithAnUntrustedCertificateFailsWithAClearText) {
    const mail::test::TestPki foreign(dir_.path(), "foreign");
    auto server = start_server(foreign.issue_server("server", "IP:127.0.0.1"));
    open_window();
    type_own_mailbox(server->port());
    prompts_.text_answers = {std::string(RECIPIENT)};
    frame().test_button()->click();
    const auto message = next_message();
    EXPECT_EQ(message.kind, "error");
    EXPECT_EQ(message.title, "检测失败");
    // The library's own words stay in the details.
    EXPECT_EQ(message.text,
              "发送邮件异常: 邮件服务器的证书未通过验证：证书不受信任，或与SMTP服务器地址不符");
    EXPECT_TRUE(message.detail.starts_with(message.text + "（")) << message.detail;
    expect_codes_kept_here();
    expect_no_message_left();
}

TEST_F(EmailSettingsTest, OfficialQuotaEmptyRecipientAndBadPort) {
    open_window();
    frame().test_button()->click();
    auto message = next_message();
    EXPECT_EQ(message.title, "官方邮件代发");
    EXPECT_EQ(message.text, "官方邮件代发可用，剩余 50 封。");
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/official-email/quota/"},
                        {"json", {{"error", "额度服务维护中"}}}});
    frame().test_button()->click();
    message = next_message();
    EXPECT_EQ(message.title, "检测失败");
    EXPECT_EQ(message.text, "额度服务维护中");

    choose("qq");
    type("email_address", "shop@qq.com");
    prompts_.text_answers = {std::string("   "), std::nullopt};
    frame().test_button()->click();
    frame().test_button()->click();
    EXPECT_TRUE(prompts_.text_answers.empty());

    choose("自定义");
    type("email_smtp_server", "127.0.0.1");
    type("email_smtp_port", "abc");
    prompts_.text_answers = {std::string(RECIPIENT)};
    frame().test_button()->click();
    message = next_message();
    EXPECT_EQ(message.title, "检测失败");
    EXPECT_EQ(message.text, "检测异常: SMTP 端口无效: abc");
    expect_no_message_left();
}

}  // namespace
}  // namespace kestrova::ui
