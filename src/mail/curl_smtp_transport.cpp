#include "mail/curl_smtp_transport.h"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/text.h"
#include "mail/mime_encoding.h"
#include "net/curl_global.h"

namespace kestrova::mail {
namespace {

constexpr std::size_t MAX_REPLY_TEXT = 300;

// The host goes into a URL: anything that would change what the URL means is refused.
std::string url_host(const std::string& server) {
    if (server.empty() || contains_control_character(server) ||
        server.find_first_of(" /\\@?#%") != std::string::npos) {
        throw SmtpFailure(SmtpFailureKind::other,
                          "SMTP 服务器地址无效: " + core::sanitize_utf8(server));
    }
    const bool ipv6_literal = server.find(':') != std::string::npos && server.front() != '[';
    return ipv6_literal ? "[" + server + "]" : server;
}

void check_address(const std::string& address) {
    if (contains_control_character(address) || address.find_first_of("<>") != std::string::npos) {
        throw SmtpFailure(SmtpFailureKind::other,
                          "邮箱地址含有非法字符: " + core::sanitize_utf8(address));
    }
}

// The text of a server whose certificate is not trusted or names another host.
constexpr const char* CERTIFICATE_REFUSED =
    "邮件服务器的证书未通过验证：证书不受信任，或与SMTP服务器地址不符";
// The text of a server that offers no login (libcurl would then send the mail without one).
constexpr const char* NO_LOGIN_OFFERED = "SMTP AUTH extension not supported by server.";

// The server's replies as libcurl sees them, kept to explain a failure. Only the first word of our
// own commands is looked at (never their arguments, which carry the login): replies that come
// after QUIT belong to the farewell, not to the failure; an AUTH command shows that we logged in.
struct ReplyLog {
    std::string pending;
    std::string last_reply;
    bool quitting = false;
    bool logged_in = false;
    bool refused_without_login = false;
};

bool command_is(std::string_view text, std::string_view verb) {
    return text.size() >= verb.size() && core::to_lower_ascii(text.substr(0, verb.size())) == verb;
}

struct UploadSource {
    std::string_view data;
    ReplyLog* replies = nullptr;
    std::size_t offset = 0;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* source = static_cast<UploadSource*>(user);
    // libcurl skips the login when the server offers none; the message is never sent unlogged.
    if (!source->replies->logged_in) {
        source->replies->refused_without_login = true;
        return CURL_READFUNC_ABORT;
    }
    const std::size_t length = std::min(size * count, source->data.size() - source->offset);
    std::copy_n(source->data.data() + source->offset, length, buffer);
    source->offset += length;
    return length;
}

int record_replies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* log = static_cast<ReplyLog*>(user);
    const std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        if (command_is(text, "quit")) log->quitting = true;
        if (command_is(text, "auth ")) log->logged_in = true;
        return 0;
    }
    if (type != CURLINFO_HEADER_IN || log->quitting) return 0;
    log->pending.append(text);
    std::size_t end = 0;
    while ((end = log->pending.find('\n')) != std::string::npos) {
        std::string line = log->pending.substr(0, end);
        log->pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3,
                                            [](char c) { return c >= '0' && c <= '9'; })) {
            log->last_reply = std::move(line);
        }
    }
    return 0;
}

bool is_error_reply(const std::string& reply) { return !reply.empty() && reply[0] >= '4'; }

std::string reply_text(const std::string& reply) {
    return core::utf8_truncate(core::sanitize_utf8(reply), MAX_REPLY_TEXT);
}

SmtpFailure classify(CURLcode code, const char* error_buffer, const ReplyLog& replies) {
    std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    text = core::trim(core::sanitize_utf8(text));
    if (code == CURLE_LOGIN_DENIED) {
        const std::string detail =
            is_error_reply(replies.last_reply) ? reply_text(replies.last_reply) : text;
        return SmtpFailure(SmtpFailureKind::authentication, detail);
    }
    if (replies.refused_without_login)
        return SmtpFailure(SmtpFailureKind::protocol, NO_LOGIN_OFFERED);
    if (is_error_reply(replies.last_reply)) {
        return SmtpFailure(SmtpFailureKind::protocol, reply_text(replies.last_reply));
    }
    // Replies the server gave but that break the exchange: no STARTTLS on offer, a malformed reply.
    if (code == CURLE_USE_SSL_FAILED || code == CURLE_WEIRD_SERVER_REPLY) {
        return SmtpFailure(SmtpFailureKind::protocol, text);
    }
    // The merchant reads this one: say in words what the TLS library's text means.
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        return SmtpFailure(SmtpFailureKind::other,
                           std::string(CERTIFICATE_REFUSED) + "（" + text + "）");
    }
    return SmtpFailure(SmtpFailureKind::other, text);
}

int stop_on_request(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlSmtpTransport::CurlSmtpTransport(SmtpTimeouts timeouts, core::EnvironmentReader environment,
                                     std::stop_token stop)
    : timeouts_(timeouts), environment_(std::move(environment)), stop_(std::move(stop)) {
    net::ensure_curl_initialised();
}

void CurlSmtpTransport::send(const SmtpParameters& parameters, const std::string& recipient,
                             std::string_view message) {
    const std::string host = url_host(parameters.server);
    check_address(parameters.sender);
    check_address(recipient);

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw SmtpFailure(SmtpFailureKind::other, "无法初始化 SMTP 连接");
    CURL* curl = handle.get();
    const std::string url =
        fmt::format("{}://{}:{}", parameters.use_ssl ? "smtps" : "smtp", host, parameters.port);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (!parameters.use_ssl)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    net::trust_certificates(curl, environment_(net::CA_BUNDLE_ENVIRONMENT_VARIABLE));
    curl_easy_setopt(curl, CURLOPT_USERNAME, parameters.sender.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, parameters.password.c_str());

    const std::string mail_from = "<" + parameters.sender + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mail_from.c_str());
    std::unique_ptr<curl_slist, SlistDeleter> recipients(
        curl_slist_append(nullptr, ("<" + recipient + ">").c_str()));
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());

    ReplyLog replies;
    UploadSource source{message, &replies};
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(timeouts_.server_response.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.total.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (stop_.stop_possible()) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stop_on_request);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop_);
    }

    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, record_replies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) throw classify(code, error_buffer, replies);
}

}  // namespace kestrova::mail
