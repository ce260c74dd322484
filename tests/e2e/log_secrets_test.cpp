// Support staff read the client's log file. After a refused and a successful login, a start with
// the saved login that syncs with the device credentials (the support contact, the sync engine's
// passes with an official PDF upload and the e-mail configuration), and invoice mails through a
// real SMTP server (one refused, one delivered), the log holds none of the secrets that went
// through the client.
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "app/sync_wiring.h"
#include "core/data_dir_layout.h"
#include "core/logging.h"
#include "crypto/sha256.h"
#include "mail/curl_smtp_transport.h"
#include "mail/email_config.h"
#include "mail/mail_test_support.h"
#include "mail/smtp_sender.h"
#include "store/client_store.h"
#include "support/held_clock.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "ui/api_account_service.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/qt_test_support.h"

namespace kestrova {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* ACCOUNT = "日志商户";
constexpr const char* PASSWORD = "Login-Secret-4417";
constexpr const char* WRONG_PASSWORD = "Typo-Secret-9902";
constexpr const char* MAILBOX = "merchant@example.com";
constexpr const char* MAIL_CODE = "Mail-Code-6631";
constexpr const char* WRONG_MAIL_CODE = "Stale-Code-2208";

std::string all_log_text(const fs::path& folder) {
    std::string text;
    for (const auto& entry : fs::directory_iterator(folder)) text += test::read_file(entry.path());
    return text;
}

class SecretsInTheLog : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::testing::ensure_application();
        ASSERT_TRUE(core::enable_file_log(core::client_log_path(dir_.path())));
        // Every level a later change might use reaches the file.
        spdlog::set_level(spdlog::level::trace);
        sandbox_.control("POST", "seed", {{"username", ACCOUNT}, {"password", PASSWORD}});
    }
    void TearDown() override {
        spdlog::set_level(spdlog::level::info);
        core::configure_logging();
    }

    std::unique_ptr<ui::MerchantClientApp> open_window(
        const std::shared_ptr<app::SyncWiring>& sync = nullptr) {
        auto env = environment_.make();
        env.default_base_url = sandbox_.http_url();
        if (sync) app::SyncWiring::install(sync, env.hooks);
        return std::make_unique<ui::MerchantClientApp>(store_, true, std::move(env));
    }

    void log_in(ui::MerchantClientApp& app, const std::string& password) {
        ASSERT_NE(app.login_page(), nullptr);
        ui::testing::commit_text(app.login_page()->username_edit(), std::string(ACCOUNT));
        ui::testing::commit_text(app.login_page()->password_edit(), password);
        app.login_page()->login_button()->click();
        ui::testing::process_events();
    }

    // One invoice mail through the mailbox the store keeps (code encrypted there, as the
    // e-mail settings save it), to a server that takes `server_code`.
    mail::SendResult send_invoice_mail(const std::string& stored_code,
                                       const std::string& server_code) {
        mail::test::ServerOptions options;
        options.identity = server_identity_;
        options.login = MAILBOX;
        options.password = server_code;
        options.echo_password = true;  // a careless server quotes a refused code back
        mail::test::SmtpTestServer server(received_, options);
        store_.save_email_config("qq", MAILBOX, stored_code, "127.0.0.1",
                                 std::to_string(server.port()), true);
        const mail::SmtpParameters parameters =
            mail::smtp_parameters_from_config(store_.load_email_config());
        const std::string ca = pki_.ca_certificate().string();
        mail::CurlSmtpTransport transport({5s, 5s, 30s}, [ca](const std::string& name) {
            return name == "SSL_CERT_FILE" ? std::optional<std::string>(ca) : std::nullopt;
        });
        return mail::SmtpSender(transport, clock_)
            .send_email("buyer@example.net", pdf_, parameters);
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    test::ServiceSandbox sandbox_;
    ui::ApiAccountService service_;
    ui::testing::TestEnvironment environment_{service_};
    mail::test::TestPki pki_{dir_.path()};
    mail::test::TestPki::Identity server_identity_ =
        pki_.issue_server("server", "DNS:localhost,IP:127.0.0.1");
    fs::path received_ = dir_ / "received";
    fs::path pdf_ = dir_ / "发票_24312000000012345678.pdf";
    mail::test::RecordingClock clock_;
};

TEST_F(SecretsInTheLog, NoneAfterLoginsASyncAndMails) {
    // A careless service quotes the refused password in its answer.
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/login/"},
                        {"times", 1},
                        {"json", {{"message", std::string("密码错误：") + WRONG_PASSWORD}}}});
    {
        auto app = open_window();
        log_in(*app, WRONG_PASSWORD);
        ASSERT_EQ(app->main_shell(), nullptr);
        log_in(*app, PASSWORD);
        ASSERT_NE(app->main_shell(), nullptr);
        environment_.run_background_jobs();
    }
    const std::string device_token = store_.load_session().device_token;
    ASSERT_FALSE(device_token.empty());
    // An official mail waits for its PDF's upload, and the mailbox choice for its own.
    store_.save_email_config("official", "", "", "", "", true);
    const std::string task_id = sandbox_.control(
        "POST", "console_task",
        {{"username", ACCOUNT},
         {"buyer_name", "购方"},
         {"total_amount", "1.00"},
         {"items", {{{"product_name", "服务"}, {"amount", "1.00"}}}}})["task"]["task_id"];
    const auto session = store_.load_session();
    const api::MerchantClientApi client{.base_url = sandbox_.http_url(),
                                        .device_id = session.device_id,
                                        .device_token = device_token};
    test::write_file(dir_ / "official.pdf", "%PDF-1.4 official\n");
    store_.queue_official_pdf_upload(task_id, (dir_ / "official.pdf").string(), "official.pdf", 18,
                                     crypto::sha256_file_hex(dir_ / "official.pdf"),
                                     client.official_email_preflight({task_id}).reservation_id);
    {
        const auto clock = std::make_shared<test::HeldClock>();
        const auto sync = std::make_shared<app::SyncWiring>(clock);
        auto app = open_window(sync);
        ASSERT_NE(app->main_shell(), nullptr);
        environment_.run_background_jobs();  // the support contact sync, logged in
        // The first periodic pass is done once the sync worker waits; the start-up pass beside it.
        ASSERT_TRUE(clock->wait_for_waiters(1));
        while (sync->engine()->running_workers().short_lived != 0) ui::testing::process_events();
        EXPECT_EQ(store_.official_pdf_upload_counts(), store::OfficialPdfUploadCounts{});
        EXPECT_EQ(store_.get_setting("email_sync_status"), "synced");
    }
    std::vector<std::string> upload_tokens;
    const auto service_state = sandbox_.control("GET", "state");
    for (const auto& [key, object] : service_state["objects"]["_authorised"].items()) {
        upload_tokens.push_back(object["token"]);
    }
    ASSERT_EQ(upload_tokens.size(), 1u);
    bool synced_with_token = false;
    for (const auto& entry : sandbox_.requests()) {
        synced_with_token |= entry.value("path", "") == "/api/client/support-contact/" &&
                             test::header_value(entry, "X-Device-Token") == device_token;
    }
    EXPECT_TRUE(synced_with_token);

    fs::create_directory(received_);
    test::write_file(pdf_, "%PDF-1.4 invoice\n");
    EXPECT_FALSE(send_invoice_mail(WRONG_MAIL_CODE, MAIL_CODE).sent);
    EXPECT_TRUE(send_invoice_mail(MAIL_CODE, MAIL_CODE).sent);
    spdlog::default_logger()->flush();

    const std::string log = all_log_text(core::logs_dir(dir_.path()));
    // The log did see the road: both logins, the refused mail attempts and the delivered one.
    EXPECT_NE(log.find(std::string("login as ") + ACCOUNT + " refused: 密码错误：******"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("logged in as ") + ACCOUNT), std::string::npos) << log;
    EXPECT_NE(log.find("mail: invoice mail sent to buyer@example.net"), std::string::npos) << log;
    EXPECT_NE(log.find("failed"), std::string::npos) << log;
    EXPECT_NE(log.find("official PDF of task " + task_id + " uploaded"), std::string::npos) << log;
    for (const std::string& secret :
         {std::string(PASSWORD), std::string(WRONG_PASSWORD), device_token, std::string(MAIL_CODE),
          std::string(WRONG_MAIL_CODE), upload_tokens[0]}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret << ":\n"
                                                       << log;
    }
}

}  // namespace
}  // namespace kestrova
