#include "api/merchant_client_api.h"
#include "api/reply_members.h"
#include "api/wire_format.h"

namespace kestrova::api {
namespace {

using nlohmann::ordered_json;

QueryList subject_query(const std::string& subject_id) {
    if (subject_id.empty()) return {};
    return {{"subject_id", subject_id}};
}

ordered_json review_body(const std::string& request_id, const ReviewPayload& review) {
    ordered_json body = review;
    body["request_id"] = request_id;
    return body;
}

}  // namespace

std::vector<InvoiceRequest> MerchantClientApi::pending_requests(
    const std::string& subject_id) const {
    const auto reply = _request(
        "GET", path_with_query("/api/client/requests/pending/", subject_query(subject_id)));
    return detail::list_member<InvoiceRequest>(reply, "requests");
}

std::vector<InvoiceRequest> MerchantClientApi::wait_notifications(
    const std::string& subject_id) const {
    const auto reply = _request(
        "GET", path_with_query("/api/client/notifications/wait/", subject_query(subject_id)));
    return detail::list_member<InvoiceRequest>(reply, "requests");
}

InvoiceRequest MerchantClientApi::save_request(const std::string& request_id,
                                               const ReviewPayload& review) const {
    const auto reply =
        _request("POST", "/api/client/requests/save/", review_body(request_id, review));
    return detail::object_member<InvoiceRequest>(reply, "request");
}

InvoiceTask MerchantClientApi::approve_request(const std::string& request_id,
                                               const ReviewPayload& review,
                                               const std::optional<QueuedApproval>& queued) const {
    ordered_json body = review_body(request_id, review);
    if (queued) {
        body["local_operation_id"] = queued->local_operation_id;
        body["attempts"] = queued->attempts;
    }
    return detail::object_member<InvoiceTask>(
        _request("POST", "/api/client/requests/approve/", body), "task");
}

void MerchantClientApi::delete_request(const std::string& request_id) const {
    _request("POST", "/api/client/requests/delete/", ordered_json{{"request_id", request_id}});
}

std::vector<InvoiceTask> MerchantClientApi::pull_tasks(int days,
                                                       const std::string& subject_id) const {
    QueryList query{{"days", std::to_string(days)}};
    if (!subject_id.empty()) query.emplace_back("subject_id", subject_id);
    return detail::list_member<InvoiceTask>(
        _request("GET", path_with_query("/api/client/tasks/pull/", query)), "tasks");
}

std::vector<InvoiceTask> MerchantClientApi::pull_waiting_tasks(
    const std::string& subject_id) const {
    QueryList query{{"status", "waiting"}};
    if (!subject_id.empty()) query.emplace_back("subject_id", subject_id);
    return detail::list_member<InvoiceTask>(
        _request("GET", path_with_query("/api/client/tasks/pull/", query)), "tasks");
}

TaskEvents MerchantClientApi::task_events(const std::string& last_event_id) const {
    QueryList query;
    if (!last_event_id.empty()) query.emplace_back("last_event_id", last_event_id);
    return _request("GET", path_with_query("/api/client/tasks/events/", query)).get<TaskEvents>();
}

std::vector<InvoiceTask> MerchantClientApi::reconcile_tasks(
    const std::vector<std::string>& task_ids) const {
    const auto reply =
        _request("POST", "/api/client/tasks/reconcile/", ordered_json{{"task_ids", task_ids}});
    return detail::list_member<InvoiceTask>(reply, "tasks");
}

OkReply MerchantClientApi::save_task(const std::string& task_id, const TaskEdit& edit) const {
    return _request("POST", "/api/client/tasks/" + path_id(task_id) + "/save/", edit)
        .get<OkReply>();
}

}  // namespace kestrova::api
