// The delivery sender against a real SMTP server (aiosmtpd over implicit TLS, a test CA), the
// service sandbox and a real SQLite file; time is a clock the test moves, so no back-off is
// waited for.
#include "sync/delivery_sender.h"

#include <sstream>

#include "core/paths.h"
#include "mail/curl_smtp_transport.h"
#include "mail/mail_test_support.h"
#include "mail/mime_encoding.h"
#include "support/child_process.h"
#include "sync/delivery_policy.h"
#include "sync/task_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using namespace std::chrono_literals;
using model::DeliveryChannel;
using model::DeliveryState;
using model::InvoiceDelivery;
using nlohmann::json;

constexpr const char* SENDER = "shop@mail.example.cn";
constexpr const char* CODE = "right-code-2468";
constexpr const char* PREFLIGHT_PATH = "/api/client/official-email/preflight/";

// Time the test moves by hand; nothing sleeps.
class MovedClock final : public core::Clock {
  public:
    core::TimePoint now() const override { return now_; }
    void sleep_for(std::chrono::milliseconds) override {}
    void advance(std::chrono::seconds by) { now_ += by; }

  private:
    core::TimePoint now_ = std::chrono::sys_days{std::chrono::year{2026} / 7 / 1} + 8h;
};

struct Received {
    std::string recipient;
    std::string message_id;
    std::string attachment_base64;
};

class DeliverySenderTest : public SyncFixture {
  protected:
    DeliverySenderTest() : pki(made(dir / "pki")), mail_port(kestrova::test::free_local_port()) {
        std::filesystem::create_directories(received_dir);
        identity = pki.issue_server("mail", "DNS:localhost,IP:127.0.0.1");
        use_own_mailbox(CODE);
    }

    static std::filesystem::path made(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }

    void use_own_mailbox(const std::string& code) const {
        store.save_email_config("自定义", SENDER, code, "127.0.0.1", std::to_string(mail_port),
                                true, false);
    }

    void start_mail_server() {
        mail::test::ServerOptions options;
        options.identity = identity;
        options.login = SENDER;
        options.password = CODE;
        options.port = mail_port;
        mail_server = std::make_unique<mail::test::SmtpTestServer>(received_dir, options);
    }

    // A task of the service, issued here: success and its delivery to the address, one write.
    std::string issued(const std::string& buyer, const std::string& address,
                       const std::string& pdf_bytes,
                       DeliveryChannel channel = DeliveryChannel::own_mailbox) {
        const std::string task_id = console_task(buyer)["task_id"];
        pull_waiting_tasks(context());
        const std::filesystem::path pdf = dir / (task_id + ".pdf");
        kestrova::test::write_file(pdf, pdf_bytes);
        const std::string pdf_path = core::path_to_utf8(pdf);
        store.mark_task_success(
            task_id, "2634" + task_id, pdf_path,
            model::NewDelivery{task_id, address, channel, model::DeliveryPurpose::issue, pdf_path});
        return task_id;
    }

    InvoiceDelivery delivery_of(const std::string& task_id) const {
        const auto all = store.list_task_deliveries(task_id);
        if (all.empty()) throw std::runtime_error("no delivery of " + task_id);
        return all.front();
    }

    void pass() { send_due_deliveries(context(), services); }

    // Mails the server has kept so far (each read back with Python's email package).
    std::vector<Received> received() const {
        std::vector<Received> mails;
        for (const auto& entry : std::filesystem::directory_iterator(received_dir)) {
            const json parsed = mail::test::parse_with_python(entry.path());
            mails.push_back(
                {parsed["to"], parsed["message_id"],
                 parsed["parts"].size() > 1 ? parsed["parts"][1]["payload_base64"] : json("")});
        }
        return mails;
    }

    // Waits for the server to report the delivered messages.
    void wait_for_messages(int count) {
        for (int i = 0; i < count; ++i) mail_server->events_until("MESSAGE ");
    }

    mail::test::TestPki pki;
    mail::test::TestPki::Identity identity;
    int mail_port;
    std::filesystem::path received_dir = dir / "received";
    std::unique_ptr<mail::test::SmtpTestServer> mail_server;
    MovedClock clock;
    DeliveryServices services{
        clock, [ca = pki.ca_certificate().string()](
                   const std::string& recipient, const std::filesystem::path& pdf,
                   const mail::SmtpParameters& parameters, const std::string& subject,
                   const std::string& body, const std::string& message_id, std::stop_token stop) {
            mail::CurlSmtpTransport transport(
                {5s, 10s, 30s},
                [ca](const std::string& name) {
                    return name == "SSL_CERT_FILE" ? std::optional<std::string>(ca) : std::nullopt;
                },
                std::move(stop));
            MovedClock unused;
            return mail::SmtpSender(transport, unused)
                .attempt_email(recipient, pdf, parameters, subject, body, message_id);
        }};
};

TEST_F(DeliverySenderTest, AServerDownForTheWholeRunLeavesEveryDeliveryWaitingThenMailsEachOnce) {
    const std::vector<std::pair<std::string, std::string>> buyers{
        {"甲公司", "jia@buyer.cn"}, {"乙公司", "yi@buyer.cn"}, {"丙公司", "bing@buyer.cn"}};
    std::map<std::string, std::string> pdf_of;  // recipient -> PDF bytes
    std::vector<std::string> tasks;
    for (const auto& [buyer, address] : buyers) {
        pdf_of[address] = "%PDF-1.7 " + buyer + std::string(2000, 'x');
        tasks.push_back(issued(buyer, address, pdf_of[address]));
    }

    pass();
    for (const std::string& task : tasks) {
        const InvoiceDelivery waiting = delivery_of(task);
        EXPECT_EQ(store.get_task(task)->status, "success");
        EXPECT_EQ(waiting.state, DeliveryState::waiting);
        EXPECT_EQ(waiting.attempts, 1);
        EXPECT_FALSE(waiting.last_reply.empty());
        EXPECT_EQ(waiting.next_attempt_at, core::format_iso_utc(clock.now() + FIRST_RETRY_DELAY));
    }
    // Not due yet: nothing is attempted before the back-off has passed.
    clock.advance(FIRST_RETRY_DELAY - 1s);
    pass();
    EXPECT_EQ(delivery_of(tasks.front()).attempts, 1);
    // Still down at the second attempt: the pause doubles.
    clock.advance(1s);
    pass();
    EXPECT_EQ(delivery_of(tasks.front()).attempts, 2);
    EXPECT_EQ(delivery_of(tasks.front()).next_attempt_at,
              core::format_iso_utc(clock.now() + retry_delay(2)));

    start_mail_server();
    clock.advance(retry_delay(2));
    pass();
    wait_for_messages(3);
    pass();  // sent deliveries are never taken again

    const std::vector<Received> mails = received();
    ASSERT_EQ(mails.size(), 3u);
    std::set<std::string> recipients;
    for (const Received& mail : mails) {
        recipients.insert(mail.recipient);
        EXPECT_EQ(mail.attachment_base64, mail::base64_encode(pdf_of.at(mail.recipient)))
            << mail.recipient;
    }
    EXPECT_EQ(recipients.size(), 3u);
    for (const std::string& task : tasks) {
        const InvoiceDelivery sent = delivery_of(task);
        EXPECT_EQ(sent.state, DeliveryState::sent);
        EXPECT_EQ(sent.attempts, 3);
        EXPECT_EQ(sent.sent_at, core::format_iso_utc(clock.now()));
    }
    EXPECT_EQ(texts_of(UiMessageKind::delivery_changed).size(), 9u);
}

TEST_F(DeliverySenderTest, ARefusedLoginFailsForGoodWithoutTheFallBack) {
    start_mail_server();
    use_own_mailbox("wrong-code-1357");
    const std::string task = issued("甲公司", "jia@buyer.cn", "%PDF-1.7 a");
    pass();
    const InvoiceDelivery failed = delivery_of(task);
    EXPECT_EQ(failed.state, DeliveryState::failed);
    EXPECT_EQ(failed.channel, DeliveryChannel::own_mailbox);
    EXPECT_NE(failed.failure_reason.find("邮箱认证失败"), std::string::npos)
        << failed.failure_reason;
    EXPECT_NE(failed.last_reply.find("535"), std::string::npos) << failed.last_reply;
    EXPECT_EQ(failed.failure_reason.find("wrong-code"), std::string::npos);

    clock.advance(24h);
    pass();
    EXPECT_EQ(delivery_of(task).attempts, 1);
    EXPECT_TRUE(logged(PREFLIGHT_PATH).empty());
}

TEST_F(DeliverySenderTest, ARefusedLoginWithTheFallBackGoesOutOfficiallyOnce) {
    start_mail_server();
    use_own_mailbox("wrong-code-1357");
    store.set_setting(store::EMAIL_OFFICIAL_FALLBACK_KEY, "1");
    const std::string task = issued("甲公司", "jia@buyer.cn", "%PDF-1.7 official bytes");

    pass();
    const InvoiceDelivery sent = delivery_of(task);
    EXPECT_EQ(sent.channel, DeliveryChannel::official);
    EXPECT_EQ(sent.state, DeliveryState::sent);
    EXPECT_NE(sent.failure_reason.find("已改用官方邮件代发"), std::string::npos);
    EXPECT_EQ(sent.last_reply, store::OFFICIAL_QUEUED_REPLY);
    EXPECT_EQ(service_account()["tasks"][task]["official_pdf_key"].get<std::string>().empty(),
              false);

    clock.advance(24h);
    pass();
    EXPECT_EQ(logged(PREFLIGHT_PATH).size(), 1u);
    EXPECT_EQ(sandbox.control("GET", "objects")["objects"].size(), 1u);
    // The own mailbox stays the merchant's choice.
    EXPECT_FALSE(store.load_email_config().is_official());
}

TEST_F(DeliverySenderTest, AFailedOfficialReservationIsMadeOnALaterPass) {
    store.save_email_config("official", "", "", "", "", true, false);
    const std::string task =
        issued("甲公司", "jia@buyer.cn", "%PDF-1.7 a", DeliveryChannel::official);
    add_fault({{"kind", "json_error"},
               {"path", PREFLIGHT_PATH},
               {"times", 1},
               {"json", {{"message", "服务暂不可用"}}}});

    pass();
    const InvoiceDelivery failed_once = delivery_of(task);
    EXPECT_EQ(failed_once.state, DeliveryState::waiting);
    EXPECT_NE(failed_once.last_reply.find("服务暂不可用"), std::string::npos)
        << failed_once.last_reply;

    clock.advance(FIRST_RETRY_DELAY);
    pass();
    EXPECT_EQ(delivery_of(task).state, DeliveryState::sent);
    EXPECT_EQ(delivery_of(task).attempts, 2);
    EXPECT_EQ(logged(PREFLIGHT_PATH).size(), 2u);
    EXPECT_EQ(sandbox.control("GET", "objects")["objects"].size(), 1u);
}

TEST_F(DeliverySenderTest, AClientKilledBeforeOrDuringTheMailSendsItOnceAfterTheRestart) {
    start_mail_server();
    const mail::test::SilentServer silent;
    int mailed = 0;
    for (const std::string mode : {"before_send", "mid_send"}) {
        SCOPED_TRACE(mode);
        // The run's client sends through a server that takes the connection and never answers.
        store.save_email_config("自定义", SENDER, CODE, "127.0.0.1", std::to_string(silent.port()),
                                true, false);
        const std::string task_id = console_task("甲公司")["task_id"];
        pull_waiting_tasks(context());
        const std::filesystem::path pdf = dir / (task_id + ".pdf");
        kestrova::test::write_file(pdf, "%PDF-1.7 " + mode);
        kestrova::test::ChildProcess client({KESTROVA_DELIVERY_CRASH,
                                             core::path_to_utf8(dir / "client.db"), task_id,
                                             core::path_to_utf8(pdf), mode + "@buyer.cn", mode});
        ASSERT_EQ(client.read_line(), "issued");
        if (mode == "mid_send") {
            ASSERT_TRUE(
                eventually([&] { return delivery_of(task_id).state == DeliveryState::sending; }));
        }
        client.kill();

        // The next start: the mailbox answers again.
        use_own_mailbox(CODE);
        const store::ClientStore restarted(dir / "client.db");
        restarted.requeue_interrupted_deliveries();
        pass();
        wait_for_messages(1);
        pass();
        ++mailed;
        const InvoiceDelivery sent = delivery_of(task_id);
        EXPECT_EQ(sent.state, DeliveryState::sent);
        EXPECT_EQ(store.get_task(task_id)->status, "success");
        const std::vector<Received> mails = received();
        ASSERT_EQ(mails.size(), static_cast<std::size_t>(mailed));
        const auto mine = std::count_if(mails.begin(), mails.end(), [&](const Received& mail) {
            return mail.recipient == mode + "@buyer.cn";
        });
        EXPECT_EQ(mine, 1);
    }
}

}  // namespace
}  // namespace kestrova::sync::testing
