#include "net/http_session.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <spdlog/spdlog.h>

#include "core/environment.h"
#include "net/address_rules.h"
#include "net/curl_global.h"
#include "net/transfer_watch.h"

namespace kestrova::net {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void check(CURLcode code) {
    if (code != CURLE_OK) throw HttpNetworkError(HttpFailure::network, curl_easy_strerror(code));
}

HttpNetworkError cancelled_error() {
    return HttpNetworkError(HttpFailure::cancelled, "request cancelled");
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

bool is_success(long status) { return status >= 200 && status < 300; }

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where one transfer's reply goes: a success body to the request's sink when it has one, every
// other body into memory up to its bound.
struct ReplySink {
    CURL* curl = nullptr;
    const HttpRequest* request = nullptr;
    std::string body;
    std::string status_line;  // of the last reply (after any interim 1xx one)
    bool oversized = false;
    bool sink_refused = false;

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<ReplySink*>(user);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) self->status_line = std::string(line);
        return size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<ReplySink*>(user);
        const std::size_t length = size * count;
        long status = 0;
        curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &status);
        if (self->request->body_sink && is_success(status)) {
            if (self->request->body_sink(std::string_view(data, length))) return length;
            self->sink_refused = true;
            return 0;  // makes libcurl abort the transfer
        }
        if (self->body.size() + length > self->request->max_reply_bytes) {
            self->oversized = true;
            return 0;
        }
        self->body.append(data, length);
        return length;
    }
};

// One request to one address, its reply and where it would redirect to.
struct HopResult {
    HttpReply reply;
    std::string location;
};

std::string timeout_description(HttpFailure failure, const HttpRequest& request) {
    switch (failure) {
        case HttpFailure::too_slow:
            return "Operation too slow: less than " +
                   std::to_string(request.minimum_bytes_per_second) + " bytes per second for " +
                   std::to_string(request.minimum_speed_window.count()) + " seconds";
        case HttpFailure::deadline:
            return "Operation timed out: not complete within its deadline";
        default:
            return "Operation timed out: no data for " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(request.timeout).count()) +
                   " seconds";
    }
}

}  // namespace

struct HttpSession::State {
    struct MultiDeleter {
        void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
    };
    std::unique_ptr<CURLM, MultiDeleter> multi;
    long connections_opened = 0;

    HopResult transfer(const HttpRequest& request, const std::string& url,
                       Clock::time_point deadline_at);
    // Runs the transfer on the session's multi handle (whose connection cache outlives it), so
    // that a stop request wakes the wait at once. The transfer's result; nothing when the stop
    // came first.
    std::optional<CURLcode> run(CURL* curl, const std::stop_token& stop);
};

std::optional<CURLcode> HttpSession::State::run(CURL* curl, const std::stop_token& stop) {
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

HopResult HttpSession::State::transfer(const HttpRequest& request, const std::string& url,
                                       Clock::time_point deadline_at) {
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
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

    // Read for every transfer: the settings may change while a session lives.
    const std::string no_proxy = no_proxy_list();
    const std::optional<std::string> ca_bundle =
        core::environment_value(CA_BUNDLE_ENVIRONMENT_VARIABLE);
    ReplySink sink;
    sink.curl = curl;
    sink.request = &request;
    char error_buffer[CURL_ERROR_SIZE] = {};
    const auto stall_ms = std::max<long>(static_cast<long>(request.timeout.count()), 1);
    TransferWatch watch;
    watch.curl = curl;
    watch.stall_limit = std::chrono::milliseconds(stall_ms);
    watch.deadline_at = deadline_at;
    watch.minimum_bytes_per_second = request.minimum_bytes_per_second;
    watch.minimum_speed_window = request.minimum_speed_window;
    watch.stop = request.stop;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_at - Clock::now());

    check(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()));
    check(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer));
    check(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReplySink::on_body));
    check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink));
    check(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReplySink::on_header));
    check(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink));
    if (!request.body_sink) {
        check(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(request.max_reply_bytes)));
    }
    if (request.receive_buffer_bytes > 0)
        check(curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, request.receive_buffer_bytes));
    check(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, stall_ms));
    // libcurl ends the transfer at the deadline (its timers wake the wait on time); the watch
    // checks it too, between the other bounds.
    const long left_ms = std::max<long>(static_cast<long>(left.count()), 1);
    check(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left_ms));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferWatch::on_progress));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch));
    check(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    check(curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str()));
    check(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Redirects are followed by perform, which checks each hop.
    check(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    check(trust_certificates(curl, ca_bundle));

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

    const std::optional<CURLcode> outcome = run(curl, request.stop);
    long opened = 0;
    if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK)
        connections_opened += opened;
    if (!outcome || request.stop.stop_requested()) throw cancelled_error();
    const CURLcode result = *outcome;
    if (sink.oversized || result == CURLE_FILESIZE_EXCEEDED) {
        throw HttpNetworkError(
            HttpFailure::oversized,
            "reply larger than " + std::to_string(request.max_reply_bytes) + " bytes refused");
    }
    if (sink.sink_refused) throw HttpNetworkError(HttpFailure::sink, "reply body refused");
    if (watch.ended_by)
        throw HttpNetworkError(*watch.ended_by, timeout_description(*watch.ended_by, request));
    if (result != CURLE_OK) {
        std::string description = curl_easy_strerror(result);
        std::string detail(error_buffer);
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
            detail.pop_back();
        if (!detail.empty() && detail != description) description += " (" + detail + ")";
        HttpFailure failure = HttpFailure::network;
        if (result == CURLE_OPERATION_TIMEDOUT) {
            // Once connected only the deadline is libcurl's; before, the
            // nearer of the two.
            curl_off_t ready_after_us = 0;
            curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &ready_after_us);
            const bool connect_bound = ready_after_us == 0 && stall_ms < left_ms;
            failure = connect_bound ? HttpFailure::stalled : HttpFailure::deadline;
        }
        throw HttpNetworkError(failure, description);
    }
    HopResult hop;
    check(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.reply.status));
    hop.reply.reason = reason_phrase(sink.status_line);
    hop.reply.body = std::move(sink.body);
    hop.reply.url = url;
    const char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        hop.location = location;
    return hop;
}

HttpSession::HttpSession() : state_(std::make_unique<State>()) {
    ensure_curl_initialised();
    state_->multi.reset(curl_multi_init());
    if (!state_->multi)
        throw HttpNetworkError(HttpFailure::network, "cannot create an HTTP handle");
}

HttpSession::~HttpSession() = default;

long HttpSession::connections_opened() const {
    const std::lock_guard lock(mutex_);
    return state_->connections_opened;
}

HttpReply HttpSession::perform(const HttpRequest& request) {
    const std::lock_guard lock(mutex_);
    if (request.stop.stop_requested()) throw cancelled_error();
    const auto whole = request.deadline.count() > 0 ? request.deadline : request.timeout;
    const Clock::time_point deadline_at = Clock::now() + whole;
    std::string url = request.url;
    for (int hops = 0;; ++hops) {
        HopResult hop = state_->transfer(request, url, deadline_at);
        const bool follow = request.follow_redirects && request.method == "GET" &&
                            is_redirect(hop.reply.status) && !hop.location.empty();
        if (!follow) return std::move(hop.reply);
        if (hops == MAX_REDIRECTS) {
            throw HttpNetworkError(HttpFailure::network,
                                   "more than " + std::to_string(MAX_REDIRECTS) + " redirects");
        }
        if (!redirect_allowed(url, hop.location)) {
            spdlog::warn("HTTP redirect refused: {} -> {}", url, hop.location);
            throw HttpNetworkError(HttpFailure::network, "redirect from " + url + " to " +
                                                             hop.location +
                                                             " refused: only https is followed");
        }
        spdlog::info("HTTP redirect: {} -> {}", url, hop.location);
        url = std::move(hop.location);
    }
}

HttpReply perform_http_exchange(const HttpRequest& request) {
    HttpSession session;
    return session.perform(request);
}

}  // namespace kestrova::net
