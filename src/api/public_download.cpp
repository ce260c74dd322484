#include "api/public_download.h"

#include "api/exchange.h"

namespace kestrova::api {

std::string download_public_file(const std::string& url, std::size_t max_bytes,
                                 int timeout_seconds) {
    std::string body;
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(timeout_seconds);
    request.follow_redirects = true;
    request.max_reply_bytes = max_bytes;  // an error page, held in memory
    request.body_sink = [&body, max_bytes](std::string_view chunk) {
        body.append(chunk.substr(0, max_bytes - body.size()));
        return body.size() < max_bytes;
    };
    try {
        const HttpReply reply = net::perform_http_exchange(request);
        if (!detail::is_success(reply.status)) {
            throw MerchantClientApiError(ApiErrorKind::http_status,
                                         "HTTP " + std::to_string(reply.status), reply.status);
        }
    } catch (const net::HttpNetworkError& error) {
        if (error.failure() != net::HttpFailure::sink) throw detail::api_error_of(error);
    }
    return body;
}

}  // namespace kestrova::api
