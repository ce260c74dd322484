// The sender against a real SMTP server (aiosmtpd) over implicit TLS and STARTTLS, with a test CA
// made at test time; delivered messages are read back with Python's email package.
#include "mail/smtp_sender.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "mail/curl_smtp_transport.h"
#include "mail/mime_encoding.h"
#include "mail_test_support.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace kestrova::mail {
namespace {

using namespace std::chrono_literals;
using test::RecordingClock;
using test::ServerOptions;
using test::SmtpTestServer;
using test::TestPki;

constexpr std::string_view SENDER = "merchant@example.com";
constexpr std::string_view CODE = "auth-CODE-7788";
constexpr std::string_view RECIPIENT = "buyer@example.net";
constexpr std::string_view SUBJECT = "发票请查收-咨询服务、维护费-发票金额(88.5元)";

struct Delivery {
    std::vector<std::string> events;  // server events up to the delivery
    std::string raw;
    std::string mail_from;
    std::string rcpt_to;
    nlohmann::json parsed;
};

// Every line of a message ends with CRLF and is at most 76 characters long.
void expect_wire_form(const std::string& raw) {
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "last line without CRLF";
        const std::string line = raw.substr(start, end - start);
        EXPECT_LE(line.size(), MAX_LINE_LENGTH) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF: " << line;
        start = end + 2;
    }
}

class SmtpSenderTest : public ::testing::Test {
  protected:
    SmtpSenderTest() {
        std::filesystem::create_directory(received_);
        // Bytes that would break a careless encoder: NUL, CR, LF, a lone dot line, high bytes.
        for (int i = 0; i < 300 * 1024; ++i)
            pdf_bytes_ += static_cast<char>((i * 131 + i / 7) % 256);
        pdf_bytes_.replace(1000, 5, "\r\n.\r\n");
        kestrova::test::write_file(pdf_, pdf_bytes_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", log_));
    }
    ~SmtpSenderTest() override { spdlog::set_default_logger(previous_logger_); }

    std::unique_ptr<SmtpTestServer> start_server(const std::string& mode, int fail_first = 0,
                                                 std::optional<TestPki::Identity> identity = {},
                                                 bool echo_password = false) {
        ServerOptions options;
        options.echo_password = echo_password;
        options.mode = mode;
        if (mode != "plain") options.identity = identity ? identity : server_identity_;
        options.login = std::string(SENDER);
        options.password = std::string(CODE);
        options.fail_first = fail_first;
        return std::make_unique<SmtpTestServer>(received_, options);
    }

    SmtpParameters parameters(int port, bool use_ssl, std::string_view code = CODE) const {
        return SmtpParameters{"127.0.0.1", port, std::string(SENDER), std::string(code), use_ssl};
    }

    // A transport that trusts the given CA file, as SSL_CERT_FILE tells it to.
    static CurlSmtpTransport transport_trusting(const std::filesystem::path& ca,
                                                SmtpTimeouts timeouts = {5s, 5s, 30s}) {
        const std::string ca_text = ca.string();
        return CurlSmtpTransport(timeouts, [ca_text](const std::string& name) {
            return name == "SSL_CERT_FILE" ? std::optional<std::string>(ca_text) : std::nullopt;
        });
    }

    Delivery delivered(SmtpTestServer& server) {
        Delivery delivery;
        delivery.events = server.events_until("MESSAGE ");
        std::istringstream line(delivery.events.back());
        std::string word, file;
        line >> word >> file >> delivery.mail_from >> delivery.rcpt_to;
        delivery.raw = kestrova::test::read_file(file);
        delivery.parsed = test::parse_with_python(file);
        return delivery;
    }

    // Neither the message nor any log line carries the code the client logged in with.
    void expect_kept_secret(const SendResult& result, std::string_view code = CODE) const {
        EXPECT_EQ(result.message.find(code), std::string::npos) << result.message;
        const auto lines = log_->last_formatted();
        EXPECT_FALSE(lines.empty());
        for (const auto& line : lines) EXPECT_EQ(line.find(code), std::string::npos) << line;
    }

    kestrova::test::TempDir dir_;
    TestPki pki_{dir_.path()};
    TestPki::Identity server_identity_ = pki_.issue_server("server", "DNS:localhost,IP:127.0.0.1");
    std::filesystem::path received_ = dir_ / "received";
    std::filesystem::path pdf_ = dir_ / "发票_24312000000012345678_咨询服务有限公司.pdf";
    std::string pdf_bytes_;
    RecordingClock clock_;
    std::shared_ptr<spdlog::logger> previous_logger_ = spdlog::default_logger();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_ =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100);
};

class InvoiceMailDelivery : public SmtpSenderTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(InvoiceMailDelivery, ArrivesWithSubjectBodyAndChineseAttachment) {
    const bool implicit_tls = GetParam() == "tls";
    auto server = start_server(GetParam());
    auto transport = transport_trusting(pki_.ca_certificate());
    const SmtpSender sender(transport, clock_);

    const SendResult result =
        sender.send_email(std::string(RECIPIENT), pdf_, parameters(server->port(), implicit_tls),
                          std::string(SUBJECT), std::string(SUBJECT));

    EXPECT_TRUE(result.sent) << result.message;
    EXPECT_EQ(result.message, "邮件已发送到 buyer@example.net");
    EXPECT_TRUE(clock_.pauses.empty());
    const Delivery delivery = delivered(*server);
    EXPECT_EQ(delivery.events.front(), "EHLO");
    EXPECT_NE(std::find(delivery.events.begin(), delivery.events.end(), "AUTH ok"),
              delivery.events.end());
    EXPECT_EQ(delivery.mail_from, SENDER);
    EXPECT_EQ(delivery.rcpt_to, RECIPIENT);
    expect_wire_form(delivery.raw);

    const auto& mail = delivery.parsed;
    EXPECT_EQ(mail["defects"], nlohmann::json::array());
    EXPECT_EQ(mail["from"], SENDER);
    EXPECT_EQ(mail["to"], RECIPIENT);
    EXPECT_EQ(mail["subject"], SUBJECT);
    EXPECT_EQ(mail["date"], "Fri, 01 Jan 2027 00:00:00 +0000");
    EXPECT_TRUE(mail["message_id"].get<std::string>().ends_with("@example.com>"));
    EXPECT_EQ(mail["content_type"], "multipart/mixed");
    ASSERT_EQ(mail["parts"].size(), 2u);
    const auto& text = mail["parts"][0];
    EXPECT_EQ(text["content_type"], "text/plain");
    EXPECT_EQ(text["charset"], "utf-8");
    EXPECT_EQ(text["text"], SUBJECT);
    const auto& pdf = mail["parts"][1];
    EXPECT_EQ(pdf["content_type"], "application/pdf");
    EXPECT_EQ(pdf["disposition"], "attachment");
    EXPECT_EQ(pdf["filename"], "发票_24312000000012345678_咨询服务有限公司.pdf");
    EXPECT_EQ(pdf["payload_base64"], base64_encode(pdf_bytes_));
    EXPECT_EQ(pdf["defects"], nlohmann::json::array());
    expect_kept_secret(result);
}

INSTANTIATE_TEST_SUITE_P(Modes, InvoiceMailDelivery, ::testing::Values("tls", "starttls"),
                         [](const auto& test_case) { return test_case.param; });

TEST_F(SmtpSenderTest, EmptySubjectAndBodyNameTheFile) {
    auto server = start_server("tls");
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_email(std::string(RECIPIENT), pdf_, parameters(server->port(), true));

    ASSERT_TRUE(result.sent) << result.message;
    const auto mail = delivered(*server).parsed;
    EXPECT_EQ(mail["subject"], "发票_24312000000012345678_咨询服务有限公司");
    EXPECT_EQ(mail["parts"][0]["text"],
              "请查收附件中的发票文件：发票_24312000000012345678_咨询服务有限公司.pdf");
}

TEST_F(SmtpSenderTest, TestMailIsOnePlainTextPart) {
    auto server = start_server("starttls");
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_test_email(std::string(RECIPIENT), parameters(server->port(), false));

    EXPECT_TRUE(result.sent) << result.message;
    EXPECT_EQ(result.message, "测试邮件已发送到 buyer@example.net");
    const Delivery delivery = delivered(*server);
    expect_wire_form(delivery.raw);
    const auto& mail = delivery.parsed;
    EXPECT_EQ(mail["defects"], nlohmann::json::array());
    EXPECT_EQ(mail["subject"], "Kestrova邮箱配置测试");
    EXPECT_EQ(mail["content_type"], "text/plain");
    EXPECT_EQ(mail["parts"][0]["charset"], "utf-8");
    EXPECT_EQ(mail["parts"][0]["text"], "这是一封 Kestrova 客户端邮箱配置测试邮件。");
}

TEST_F(SmtpSenderTest, WrongCodeIsTriedThreeTimesFiveSecondsApart) {
    auto server = start_server("tls", 0, {}, true);
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result = SmtpSender(transport, clock_)
                                  .send_email(std::string(RECIPIENT), pdf_,
                                              parameters(server->port(), true, "wrong-code"));

    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.message, "邮箱认证失败（第3次），请检查邮箱和授权码");
    EXPECT_EQ(clock_.pauses, (std::vector<std::chrono::milliseconds>{5s, 5s}));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(server->events_until("AUTH").back(), "AUTH fail");
    }
    expect_kept_secret(result, "wrong-code");
    const auto lines = log_->last_formatted();
    EXPECT_NE(lines.back().find("535 5.7.8 wrong password ******"), std::string::npos)
        << lines.back();
}

TEST_F(SmtpSenderTest, CaFileComesFromSslCertFile) {
    auto server = start_server("tls");
    CurlSmtpTransport transport({5s, 5s, 30s});
    const auto send_trusting = [&](const std::string& ca_file) {
        const kestrova::test::ScopedEnvironment variable("SSL_CERT_FILE", ca_file);
        return SmtpSender(transport, clock_)
            .send_test_email(std::string(RECIPIENT), parameters(server->port(), true));
    };
    const SendResult trusted = send_trusting(core::path_to_utf8(pki_.ca_certificate()));
    const SendResult system_roots = send_trusting("/etc/ssl/certs/ca-certificates.crt");

    EXPECT_TRUE(trusted.sent) << trusted.message;
    EXPECT_FALSE(system_roots.sent);
    EXPECT_TRUE(system_roots.message.starts_with("发送邮件异常: ")) << system_roots.message;
}

TEST_F(SmtpSenderTest, ConcurrentSendsEachUseTheirOwnConnection) {
    auto server = start_server("starttls");
    auto transport = transport_trusting(pki_.ca_certificate());
    const SmtpSender sender(transport, clock_);
    std::vector<SendResult> results(4);
    {
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&] {
                result = sender.send_email(std::string(RECIPIENT), pdf_,
                                           parameters(server->port(), false), "s", "b");
            });
        }
    }
    for (const auto& result : results) EXPECT_TRUE(result.sent) << result.message;
    for (int i = 0; i < 4; ++i) {
        const Delivery delivery = delivered(*server);
        EXPECT_EQ(delivery.parsed["parts"][1]["payload_base64"], base64_encode(pdf_bytes_));
    }
}

TEST_F(SmtpSenderTest, TestMailWithWrongCodeFailsOnce) {
    auto server = start_server("starttls");
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_test_email(std::string(RECIPIENT), parameters(server->port(), false, "wrong"));

    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.message, "邮箱认证失败，请检查邮箱和授权码");
    EXPECT_TRUE(clock_.pauses.empty());
}

TEST_F(SmtpSenderTest, TransientRejectionThenSuccess) {
    auto server = start_server("tls", 1);
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_email(std::string(RECIPIENT), pdf_, parameters(server->port(), true), "s", "b");

    EXPECT_TRUE(result.sent) << result.message;
    EXPECT_EQ(result.message, "邮件已发送到 buyer@example.net");
    EXPECT_EQ(clock_.pauses, (std::vector<std::chrono::milliseconds>{5s}));
    const Delivery delivery = delivered(*server);
    EXPECT_NE(std::find(delivery.events.begin(), delivery.events.end(), "REJECT"),
              delivery.events.end());
}

TEST_F(SmtpSenderTest, RejectionOnEveryAttemptReportsTheServersReply) {
    auto server = start_server("starttls", 3);
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_email(std::string(RECIPIENT), pdf_, parameters(server->port(), false), "s", "b");

    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.message, "SMTP 错误（第3次）: 451 4.3.0 Temporary local problem, try again");
    EXPECT_EQ(clock_.pauses.size(), 2u);
}

TEST_F(SmtpSenderTest, ServerWithoutStartTlsIsRefusedBeforeLogin) {
    auto server = start_server("plain");
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_test_email(std::string(RECIPIENT), parameters(server->port(), false));

    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.message.starts_with("SMTP 错误: ")) << result.message;
    EXPECT_NE(result.message.find("STARTTLS"), std::string::npos) << result.message;
    // A second client's greeting follows the first one's directly: no login came between.
    auto probe = transport_trusting(pki_.ca_certificate());
    EXPECT_FALSE(SmtpSender(probe, clock_)
                     .send_test_email(std::string(RECIPIENT), parameters(server->port(), false))
                     .sent);
    const auto events = server->events_until("EHLO");
    EXPECT_EQ(events, std::vector<std::string>{"EHLO"});
    EXPECT_EQ(server->next_event(), "EHLO");
}

TEST_F(SmtpSenderTest, ServerOfferingNoLoginGetsNoMail) {
    ServerOptions options;
    options.mode = "tls";
    options.identity = server_identity_;
    options.login = std::string(SENDER);
    options.password = std::string(CODE);
    options.offer_auth = false;
    SmtpTestServer server(received_, options);
    auto transport = transport_trusting(pki_.ca_certificate());
    const SmtpSender sender(transport, clock_);

    const SendResult test_mail =
        sender.send_test_email(std::string(RECIPIENT), parameters(server.port(), true));
    EXPECT_FALSE(test_mail.sent);
    EXPECT_EQ(test_mail.message, "SMTP 错误: SMTP AUTH extension not supported by server.");
    const SendResult invoice =
        sender.send_email(std::string(RECIPIENT), pdf_, parameters(server.port(), true), "s", "b");
    EXPECT_FALSE(invoice.sent);
    EXPECT_EQ(invoice.message, "SMTP 错误（第3次）: SMTP AUTH extension not supported by server.");
    EXPECT_EQ(clock_.pauses.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(received_));
}

struct CertificateCase {
    const char* name;
    const char* mode;
    bool foreign_ca;               // the refused client trusts another CA
    const char* server_alt_names;  // the names in the server's certificate
    const char* refused_host;      // the host the refused client connects to
    const char* probe_host;        // a host that matches the certificate
};

void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }

class CertificateRefusal : public SmtpSenderTest,
                           public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(CertificateRefusal, FailsBeforeLogin) {
    const CertificateCase& c = GetParam();
    auto server = start_server(c.mode, 0, pki_.issue_server("named", c.server_alt_names));
    const TestPki foreign(dir_.path(), "foreign");
    auto transport =
        transport_trusting(c.foreign_ca ? foreign.ca_certificate() : pki_.ca_certificate());
    SmtpParameters refused = parameters(server->port(), std::string_view(c.mode) == "tls");
    refused.server = c.refused_host;

    const SendResult result =
        SmtpSender(transport, clock_).send_test_email(std::string(RECIPIENT), refused);

    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.message.starts_with(
        "发送邮件异常: 邮件服务器的证书未通过验证：证书不受信任，或与SMTP服务器地址不符（"))
        << result.message;
    // A client that accepts the certificate is the first to log in.
    auto trusting = transport_trusting(pki_.ca_certificate());
    SmtpParameters probe = refused;
    probe.server = c.probe_host;
    EXPECT_TRUE(SmtpSender(trusting, clock_).send_test_email(std::string(RECIPIENT), probe).sent);
    EXPECT_EQ(server->events_until("AUTH").back(), "AUTH ok");
}

INSTANTIATE_TEST_SUITE_P(
    UntrustedOrWrongName, CertificateRefusal,
    ::testing::Values(CertificateCase{"ForeignCaImplicitTls", "tls", true, "IP:127.0.0.1",
                                      "127.0.0.1", "127.0.0.1"},
                      CertificateCase{"ForeignCaStartTls", "starttls", true, "IP:127.0.0.1",
                                      "127.0.0.1", "127.0.0.1"},
                      CertificateCase{"WrongHostName", "tls", false, "DNS:localhost", "127.0.0.1",
                                      "localhost"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

class SilentServerTimeout : public SmtpSenderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SilentServerTimeout, EndsWithAnError) {
    const test::SilentServer silent;
    auto transport = transport_trusting(pki_.ca_certificate(), {1s, 1s, 3s});
    const SendResult result =
        SmtpSender(transport, clock_)
            .send_test_email(std::string(RECIPIENT), parameters(silent.port(), GetParam()));

    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.message.starts_with("发送邮件异常: ")) << result.message;
}

INSTANTIATE_TEST_SUITE_P(Modes, SilentServerTimeout, ::testing::Bool(), [](const auto& test_case) {
    return std::string(test_case.param ? "tls" : "starttls");
});

TEST_F(SmtpSenderTest, RefusedConnectionIsRetriedAndReported) {
    auto transport = transport_trusting(pki_.ca_certificate());
    const SendResult result = SmtpSender(transport, clock_)
                                  .send_email(std::string(RECIPIENT), pdf_,
                                              parameters(kestrova::test::free_local_port(), true));

    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.message.starts_with("发送邮件异常（第3次）: ")) << result.message;
    EXPECT_EQ(clock_.pauses.size(), 2u);
}

struct CheckCase {
    const char* name;
    const char* recipient;
    bool pdf_exists;
    const char* server;
    const char* sender;
    const char* code;
    const char* invoice_message;  // send_email
    const char* test_message;     // send_test_email
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PreConnectionCheck : public SmtpSenderTest,
                           public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PreConnectionCheck, FailsWithoutConnecting) {
    const CheckCase& c = GetParam();
    auto server = start_server("tls");
    auto transport = transport_trusting(pki_.ca_certificate());
    const SmtpSender sender(transport, clock_);
    const SmtpParameters checked{c.server, server->port(), c.sender, c.code, true};
    const auto pdf = c.pdf_exists ? pdf_ : dir_ / "缺失.pdf";

    const SendResult invoice = sender.send_email(c.recipient, pdf, checked);
    const SendResult test_mail = sender.send_test_email(c.recipient, checked);

    EXPECT_FALSE(invoice.sent);
    EXPECT_EQ(invoice.message,
              std::string(c.invoice_message) + (c.pdf_exists ? "" : core::path_to_utf8(pdf)));
    EXPECT_FALSE(test_mail.sent);
    EXPECT_EQ(test_mail.message, c.test_message);
    EXPECT_TRUE(clock_.pauses.empty());
    // The first client the server sees is the good one that follows.
    ASSERT_TRUE(
        sender.send_test_email(std::string(RECIPIENT), parameters(server->port(), true)).sent);
    const auto events = server->events_until("MESSAGE");
    EXPECT_EQ(std::count(events.begin(), events.end(), "EHLO"), 1) << events.size();
}

INSTANTIATE_TEST_SUITE_P(
    EveryCheck, PreConnectionCheck,
    ::testing::Values(CheckCase{"EmptyRecipient", "", true, "127.0.0.1", "merchant@example.com",
                                "code", "收件人邮箱地址格式不正确", "测试收件邮箱地址格式不正确"},
                      CheckCase{"RecipientWithoutAt", "buyer.example.net", true, "127.0.0.1",
                                "merchant@example.com", "code", "收件人邮箱地址格式不正确",
                                "测试收件邮箱地址格式不正确"},
                      CheckCase{"RecipientWithLineBreak", "buyer@example.net\r\nRCPT TO:<x@y.z>",
                                true, "127.0.0.1", "merchant@example.com", "code",
                                "收件人邮箱地址格式不正确", "测试收件邮箱地址格式不正确"},
                      CheckCase{"MissingPdf", "buyer@example.net", false, "", "", "",
                                "PDF 文件不存在: ", "SMTP 服务器未配置"},
                      CheckCase{"NoServer", "buyer@example.net", true, "", "merchant@example.com",
                                "code", "SMTP 服务器未配置", "SMTP 服务器未配置"},
                      CheckCase{"NoSender", "buyer@example.net", true, "127.0.0.1", "", "code",
                                "邮箱或授权码未配置", "邮箱或授权码未配置"},
                      CheckCase{"NoCode", "buyer@example.net", true, "127.0.0.1",
                                "merchant@example.com", "", "邮箱或授权码未配置",
                                "邮箱或授权码未配置"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace kestrova::mail
