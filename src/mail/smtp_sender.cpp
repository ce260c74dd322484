#include "mail/smtp_sender.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"
#include "core/uuid.h"
#include "mail/mime_encoding.h"
#include "mail/mime_message.h"

namespace kestrova::mail {
namespace {

// A control character would let the buyer's address add header lines or SMTP commands.
bool plausible_recipient(const std::string& recipient) {
    return recipient.find('@') != std::string::npos && !contains_control_character(recipient);
}

// Configuration problems found before any connection is made.
std::optional<std::string> configuration_problem(const SmtpParameters& parameters) {
    if (parameters.server.empty()) return "SMTP 服务器未配置";
    if (parameters.sender.empty() || parameters.password.empty()) return "邮箱或授权码未配置";
    return std::nullopt;
}

// The authorisation code in clear and in the Base64 forms of AUTH LOGIN and AUTH PLAIN, in case a
// server echoes what it was sent. A code of one to three characters is left alone: hiding it would
// blank out ordinary letters all over the text.
std::string redact(std::string text, const SmtpParameters& parameters) {
    if (parameters.password.size() < 4) return text;
    using namespace std::string_literals;
    const std::string forms[] = {
        parameters.password, base64_encode(parameters.password),
        base64_encode("\0"s + parameters.sender + "\0"s + parameters.password)};
    for (const std::string& form : forms) text = core::replace_all(text, form, "******");
    return text;
}

std::string read_pdf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (file) {
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.bad()) return bytes;
    }
    throw std::runtime_error("无法读取 PDF 文件: " + core::path_to_utf8(path));
}

// A Message-ID in the sender's own domain; the same for every attempt of one mail, so that a mail
// delivered twice (reply lost, attempt repeated) is recognisable as one.
std::string domain_of(const std::string& sender) {
    const auto at = sender.rfind('@');
    return at == std::string::npos || at + 1 == sender.size() ? std::string("kestrova.invalid")
                                                              : sender.substr(at + 1);
}

std::string new_message_id(const std::string& sender) {
    return core::replace_all(core::uuid4(), "-", "") + "@" + domain_of(sender);
}

using Failure = SmtpSender::Failure;

// One delivery; a failure of any kind comes back as its kind and text.
template <typename Compose>
std::optional<Failure> deliver(SmtpTransport& transport, const SmtpParameters& parameters,
                               const std::string& recipient, Compose compose) {
    try {
        transport.send(parameters, recipient, compose());
        return std::nullopt;
    } catch (const SmtpFailure& error) {
        return Failure{error.kind(), redact(error.what(), parameters)};
    } catch (const std::exception& error) {
        return Failure{SmtpFailureKind::other, redact(error.what(), parameters)};
    }
}

void log_failure(std::string_view what, const std::string& recipient,
                 const SmtpParameters& parameters, const Failure& failure) {
    static constexpr std::string_view KINDS[] = {"authentication refused", "SMTP error",
                                                 "connection/TLS/file error"};
    spdlog::warn("mail: {} to {} via {}:{} ({}) failed: {}: {}", what, recipient, parameters.server,
                 parameters.port, parameters.use_ssl ? "TLS" : "STARTTLS",
                 KINDS[static_cast<int>(failure.kind)], failure.text);
}

}  // namespace

SmtpSender::SmtpSender(SmtpTransport& transport, core::Clock& clock)
    : transport_(transport), clock_(clock) {}

SendResult SmtpSender::send_email(const std::string& recipient,
                                  const std::filesystem::path& pdf_path,
                                  const SmtpParameters& parameters, const std::string& subject,
                                  const std::string& body) const {
    if (!plausible_recipient(recipient)) {
        return {false, "收件人邮箱地址格式不正确"};
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(pdf_path, error)) {
        return {false, "PDF 文件不存在: " + core::path_to_utf8(pdf_path)};
    }
    if (auto problem = configuration_problem(parameters)) return {false, *problem};

    const std::string message_id = new_message_id(parameters.sender);
    std::string message;
    for (int attempt = 1; attempt <= SEND_ATTEMPTS; ++attempt) {
        const auto failure =
            deliver_invoice(recipient, pdf_path, parameters, subject, body, message_id);
        if (!failure) {
            spdlog::info("mail: invoice mail sent to {} (attempt {})", recipient, attempt);
            return {true, "邮件已发送到 " + recipient};
        }
        log_failure(fmt::format("invoice mail attempt {}/{}", attempt, SEND_ATTEMPTS), recipient,
                    parameters, *failure);
        switch (failure->kind) {
            case SmtpFailureKind::authentication:
                message = fmt::format("邮箱认证失败（第{}次），请检查邮箱和授权码", attempt);
                break;
            case SmtpFailureKind::protocol:
                message = fmt::format("SMTP 错误（第{}次）: {}", attempt, failure->text);
                break;
            case SmtpFailureKind::other:
                message = fmt::format("发送邮件异常（第{}次）: {}", attempt, failure->text);
                break;
        }
        if (attempt < SEND_ATTEMPTS) clock_.sleep_for(RETRY_PAUSE);
    }
    return {false, message};
}

std::optional<SmtpSender::Failure> SmtpSender::deliver_invoice(
    const std::string& recipient, const std::filesystem::path& pdf_path,
    const SmtpParameters& parameters, const std::string& subject, const std::string& body,
    const std::string& message_id) const {
    const std::string file_name = core::path_to_utf8(pdf_path.filename());
    const std::string mail_subject =
        subject.empty() ? core::path_to_utf8(pdf_path.stem()) : subject;
    const std::string mail_body = body.empty() ? "请查收附件中的发票文件：" + file_name : body;
    const std::string boundary = "=_kestrova_" + core::replace_all(core::uuid4(), "-", "");
    return deliver(transport_, parameters, recipient, [&] {
        const MessageHeaders headers{parameters.sender, recipient, mail_subject, clock_.now(),
                                     message_id};
        return compose_attachment_message(headers, mail_body,
                                          PdfAttachment{file_name, read_pdf(pdf_path)}, boundary);
    });
}

MailAttempt SmtpSender::attempt_email(const std::string& recipient,
                                      const std::filesystem::path& pdf_path,
                                      const SmtpParameters& parameters, const std::string& subject,
                                      const std::string& body,
                                      const std::string& message_id) const {
    if (!plausible_recipient(recipient)) {
        return {MailAttempt::Outcome::refused, SmtpFailureKind::other, "收件人邮箱地址格式不正确"};
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(pdf_path, error)) {
        return {MailAttempt::Outcome::refused, SmtpFailureKind::other,
                "PDF 文件不存在: " + core::path_to_utf8(pdf_path)};
    }
    if (auto problem = configuration_problem(parameters)) {
        return {MailAttempt::Outcome::refused, SmtpFailureKind::other, *problem};
    }
    const auto failure =
        deliver_invoice(recipient, pdf_path, parameters, subject, body,
                        message_id.empty() ? new_message_id(parameters.sender)
                                           : message_id + "@" + domain_of(parameters.sender));
    if (!failure) {
        spdlog::info("mail: invoice mail sent to {}", recipient);
        return {MailAttempt::Outcome::sent, SmtpFailureKind::other, "邮件已发送到 " + recipient};
    }
    log_failure("invoice mail", recipient, parameters, *failure);
    return {MailAttempt::Outcome::failed, failure->kind, failure->text};
}

SendResult SmtpSender::send_test_email(const std::string& recipient,
                                       const SmtpParameters& parameters) const {
    if (!plausible_recipient(recipient)) {
        return {false, "测试收件邮箱地址格式不正确"};
    }
    if (auto problem = configuration_problem(parameters)) return {false, *problem};

    const auto failure = deliver(transport_, parameters, recipient, [&] {
        const MessageHeaders headers{parameters.sender, recipient, std::string(TEST_MAIL_SUBJECT),
                                     clock_.now(), new_message_id(parameters.sender)};
        return compose_text_message(headers, std::string(TEST_MAIL_BODY));
    });
    if (!failure) {
        spdlog::info("mail: test mail sent to {}", recipient);
        return {true, "测试邮件已发送到 " + recipient};
    }
    log_failure("test mail", recipient, parameters, *failure);
    switch (failure->kind) {
        case SmtpFailureKind::authentication:
            return {false, "邮箱认证失败，请检查邮箱和授权码"};
        case SmtpFailureKind::protocol:
            return {false, "SMTP 错误: " + failure->text};
        case SmtpFailureKind::other:
            break;
    }
    return {false, "发送邮件异常: " + failure->text};
}

}  // namespace kestrova::mail
