#include "api/http_exchange.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/environment.h"

namespace kestrova::api {
namespace {

constexpr long MAX_REDIRECTS = 5;

void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct ReplySink {
    std::string body;
    std::string status_line;  // of the last reply (after any interim 1xx one)
    bool oversized = false;
};

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) sink->status_line = std::string(line);
    return size * count;
}

// "HTTP/1.1 500 Internal Server Error\r\n" -> "Internal Server Error".
std::string reason_phrase(const std::string& status_line) {
    const auto code_start = status_line.find(' ');
    if (code_start == std::string::npos) return "";
    const auto reason_start = status_line.find(' ', code_start + 1);
    if (reason_start == std::string::npos) return "";
    std::string reason = status_line.substr(reason_start + 1);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

// Bounds every stall of an exchange: once connected, the transfer fails when no byte moves in
// either direction for the whole time-out (the whole exchange has the same bound besides). Also
// ends the transfer when a stop is requested.
struct IdleWatch {
    using Clock = std::chrono::steady_clock;
    CURL* curl = nullptr;
    Clock::duration limit{};
    std::stop_token stop{};
    Clock::time_point started = Clock::now();
    Clock::time_point last_progress = started;
    bool connected = false;
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;
    bool expired = false;
};

int watch_progress(void* user, curl_off_t, curl_off_t down_now, curl_off_t, curl_off_t up_now) {
    auto* watch = static_cast<IdleWatch*>(user);
    if (watch->stop.stop_requested()) return 1;  // makes libcurl abort the transfer
    const auto now = IdleWatch::Clock::now();
    if (!watch->connected) {
        curl_off_t ready_after_us = 0;
        if (curl_easy_getinfo(watch->curl, CURLINFO_PRETRANSFER_TIME_T, &ready_after_us) !=
                CURLE_OK ||
            ready_after_us == 0) {
            return 0;
        }
        watch->connected = true;
        watch->last_progress = watch->started + std::chrono::microseconds(ready_after_us);
    }
    if (down_now != watch->last_down || up_now != watch->last_up) {
        watch->last_down = down_now;
        watch->last_up = up_now;
        watch->last_progress = now;
        return 0;
    }
    if (now - watch->last_progress >= watch->limit) {
        watch->expired = true;
        return 1;  // makes libcurl abort the transfer
    }
    return 0;
}

std::size_t write_reply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const std::size_t length = size * count;
    if (sink->body.size() + length > MAX_REPLY_BYTES) {
        sink->oversized = true;
        return 0;  // makes libcurl abort the transfer
    }
    sink->body.append(data, length);
    return length;
}

// Loopback peers (the local sandbox, a local browser) are never reached through a proxy.
std::string no_proxy_list() {
    std::string list = "127.0.0.1,localhost,::1";
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        if (auto value = core::environment_value(name); value && !value->empty()) {
            list += "," + *value;
            break;
        }
    }
    return list;
}

void check(CURLcode code) {
    if (code != CURLE_OK) throw HttpNetworkError(HttpFailure::network, curl_easy_strerror(code));
}

HttpNetworkError cancelled_error() {
    return HttpNetworkError(HttpFailure::cancelled, "request cancelled");
}

// Runs the transfer on a multi handle so that a stop request wakes the wait at once instead of at
// the next progress call. Answers the transfer's result, or nothing when the stop came first.
std::optional<CURLcode> run_transfer(CURL* curl, const std::stop_token& stop) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) throw HttpNetworkError(HttpFailure::network, "cannot create an HTTP handle");
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        throw HttpNetworkError(HttpFailure::network, "cannot start the HTTP transfer");
    struct Detach {
        CURLM* multi;
        CURL* curl;
        ~Detach() { curl_multi_remove_handle(multi, curl); }
    } detach{multi.get(), curl};
    CURLM* waker = multi.get();
    const std::stop_callback wake(stop, [waker] { curl_multi_wakeup(waker); });
    constexpr int POLL_MS = 1000;  // the progress watch runs at least this often
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            throw HttpNetworkError(HttpFailure::network, "HTTP transfer failed");
        if (running == 0) break;
        if (stop.stop_requested()) return std::nullopt;
        if (curl_multi_poll(multi.get(), nullptr, 0, POLL_MS, nullptr) != CURLM_OK)
            throw HttpNetworkError(HttpFailure::network, "HTTP transfer failed");
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            return message->data.result;
    }
    throw HttpNetworkError(HttpFailure::network, "HTTP transfer ended without a result");
}

}  // namespace

HttpReply perform_http_exchange(const HttpRequest& request) {
    ensure_curl_initialised();
    if (request.stop.stop_requested()) throw cancelled_error();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw HttpNetworkError(HttpFailure::network, "cannot create an HTTP handle");
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    auto add_header = [&headers](const std::string& line) {
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr)
            throw HttpNetworkError(HttpFailure::network, "out of memory building headers");
        headers.release();
        headers.reset(extended);
    };
    // libcurl drops "Name:" with nothing after it; "Name;" sends the header with an empty value.
    for (const auto& [name, value] : request.headers)
        add_header(value.empty() ? name + ";" : name + ": " + value);
    // No "Expect: 100-continue" round trip before larger bodies.
    add_header("Expect:");

    ReplySink sink;
    char error_buffer[CURL_ERROR_SIZE] = {};
    const long timeout = request.timeout_seconds > 0 ? request.timeout_seconds : 1;
    const std::string no_proxy = no_proxy_list();

    check(curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()));
    check(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer));
    check(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_reply));
    check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink));
    check(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_header));
    check(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink));
    check(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(MAX_REPLY_BYTES)));
    // A new connection per call: nothing is kept for a later exchange.
    check(curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L));
    check(curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L));
    // The time-out bounds the whole exchange (a reply dripping a byte a second, or a chunked one
    // that never ends, fails at it) and, once connected, every stall.
    check(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout * 1000L));
    IdleWatch idle{.curl = curl, .limit = std::chrono::seconds(timeout), .stop = request.stop};
    check(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_progress));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &idle));
    check(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    check(curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str()));
    check(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    if (request.follow_redirects) {
        check(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
        check(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS));
        check(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    }
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    const std::optional<std::string> ca_bundle =
        core::environment_value(CA_BUNDLE_ENVIRONMENT_VARIABLE);
    if (ca_bundle && !ca_bundle->empty()) {
        check(curl_easy_setopt(curl, CURLOPT_CAINFO, ca_bundle->c_str()));
    } else {
#ifdef _WIN32
        check(curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)));
#endif
    }

    if (request.method == "GET") {
        check(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    } else {
        check(curl_easy_setopt(curl, CURLOPT_POST, 1L));
        if (request.method != "POST")
            check(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                               request.has_body ? request.body.data() : ""));
        check(
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.has_body ? request.body.size() : 0)));
    }

    const std::optional<CURLcode> outcome = run_transfer(curl, request.stop);
    if (!outcome || request.stop.stop_requested()) throw cancelled_error();
    const CURLcode result = *outcome;
    if (sink.oversized || result == CURLE_FILESIZE_EXCEEDED) {
        throw HttpNetworkError(
            HttpFailure::network,
            "reply larger than " + std::to_string(MAX_REPLY_BYTES) + " bytes refused");
    }
    if (idle.expired) {
        throw HttpNetworkError(HttpFailure::timeout, "Operation timed out: no data for " +
                                                         std::to_string(timeout) + " seconds");
    }
    if (result != CURLE_OK) {
        std::string description = curl_easy_strerror(result);
        std::string detail(error_buffer);
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
            detail.pop_back();
        if (!detail.empty()) description += " (" + detail + ")";
        throw HttpNetworkError(
            result == CURLE_OPERATION_TIMEDOUT ? HttpFailure::timeout : HttpFailure::network,
            description);
    }
    HttpReply reply;
    check(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status));
    reply.reason = reason_phrase(sink.status_line);
    reply.body = std::move(sink.body);
    return reply;
}

}  // namespace kestrova::api
