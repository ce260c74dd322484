#include "api/exchange.h"
#include "api/merchant_client_api.h"
#include "api/reply_limits.h"
#include "api/wire_format.h"
#include "core/json_fields.h"

namespace kestrova::api {
namespace {

using nlohmann::ordered_json;

// The result upload's exchange: its fixed header set, and an HTTP error reported by status line.
OkReply post_result(const MerchantClientApi& api, const std::string& path,
                    const ordered_json& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = api._url(path);
    request.headers = {{"Content-Type", "application/json"},
                       {"X-Device-ID", api.device_id},
                       {"X-Device-Token", api.device_token},
                       {"X-Client-Version", api.client_version}};
    request.has_body = true;
    request.body = core::dump_json(body);
    request.timeout = std::chrono::seconds(api.timeout);
    request.max_reply_bytes = RECORD_REPLY_MAX_BYTES;
    request.stop = api.stop;
    const HttpReply reply = detail::exchange(request);
    if (!detail::is_success(reply.status)) {
        std::string message = "HTTP Error " + std::to_string(reply.status);
        if (!reply.reason.empty()) message += ": " + reply.reason;
        throw MerchantClientApiError(ApiErrorKind::http_status, message, reply.status);
    }
    return detail::reply_object(reply.body).get<OkReply>();
}

}  // namespace

OkReply MerchantClientApi::complete_executor_task(const std::string& task_id,
                                                  const std::string& invoice_number,
                                                  const std::string& local_path,
                                                  const std::string& file_name,
                                                  const std::vector<ResultLogEntry>& logs) const {
    const ordered_json body{{"invoice_number", invoice_number},
                            {"local_path", local_path},
                            {"file_name", file_name},
                            {"logs", logs}};
    return post_result(*this, "/api/executor/tasks/" + path_id(task_id) + "/complete/", body);
}

OkReply MerchantClientApi::fail_executor_task(const std::string& task_id,
                                              const std::string& failure_reason,
                                              const std::vector<ResultLogEntry>& logs) const {
    const ordered_json body{
        {"failure_reason", failure_reason}, {"need_manual", false}, {"logs", logs}};
    return post_result(*this, "/api/executor/tasks/" + path_id(task_id) + "/fail/", body);
}

}  // namespace kestrova::api
