#include "api/merchant_client_api.h"
#include "api/wire_format.h"
#include "model/record_reading.h"

namespace kestrova::api {
namespace {

using nlohmann::ordered_json;

QueryList subject_query(const std::string& subject_id) {
    if (subject_id.empty()) return {};
    return {{"subject_id", subject_id}};
}

using model::reading::record_of;
using model::reading::records_of;

ordered_json review_body(const std::string& request_id, const model::ReviewPayload& review) {
    ordered_json body = review;
    body.erase("local_operation_id");
    body["request_id"] = request_id;
    return body;
}

}  // namespace

std::vector<model::InvoiceRequest> MerchantClientApi::pending_requests(
    const std::string& subject_id) const {
    const auto reply = _request(
        "GET", path_with_query("/api/client/requests/pending/", subject_query(subject_id)));
    return records_of<model::InvoiceRequest>(reply, "requests");
}

std::vector<model::InvoiceRequest> MerchantClientApi::wait_notifications(
    const std::string& subject_id) const {
    const auto reply = _request(
        "GET", path_with_query("/api/client/notifications/wait/", subject_query(subject_id)));
    return records_of<model::InvoiceRequest>(reply, "requests");
}

model::InvoiceRequest MerchantClientApi::save_request(const std::string& request_id,
                                                      const model::ReviewPayload& review) const {
    const auto reply =
        _request("POST", "/api/client/requests/save/", review_body(request_id, review));
    return record_of<model::InvoiceRequest>(reply, "request");
}

model::InvoiceTask MerchantClientApi::approve_request(const std::string& request_id,
                                                      const model::ReviewPayload& review) const {
    return record_of<model::InvoiceTask>(
        _request("POST", "/api/client/requests/approve/", review_body(request_id, review)), "task");
}

model::InvoiceTask MerchantClientApi::approve_request(const model::QueuedApproval& approval) const {
    ordered_json body = review_body(approval.request_id, approval.payload);
    body["local_operation_id"] = approval.local_operation_id;
    body["attempts"] = approval.attempts;
    return record_of<model::InvoiceTask>(_request("POST", "/api/client/requests/approve/", body),
                                         "task");
}

void MerchantClientApi::delete_request(const std::string& request_id) const {
    _request("POST", "/api/client/requests/delete/", ordered_json{{"request_id", request_id}});
}

std::vector<model::InvoiceTask> MerchantClientApi::pull_tasks(int days,
                                                              const std::string& subject_id) const {
    QueryList query{{"days", std::to_string(days)}};
    if (!subject_id.empty()) query.emplace_back("subject_id", subject_id);
    return records_of<model::InvoiceTask>(
        _request("GET", path_with_query("/api/client/tasks/pull/", query)), "tasks");
}

std::vector<model::InvoiceTask> MerchantClientApi::pull_waiting_tasks(
    const std::string& subject_id) const {
    QueryList query{{"status", "waiting"}};
    if (!subject_id.empty()) query.emplace_back("subject_id", subject_id);
    return records_of<model::InvoiceTask>(
        _request("GET", path_with_query("/api/client/tasks/pull/", query)), "tasks");
}

model::TaskEventFeed MerchantClientApi::task_events(const std::string& last_event_id) const {
    QueryList query;
    if (!last_event_id.empty()) query.emplace_back("last_event_id", last_event_id);
    return _request("GET", path_with_query("/api/client/tasks/events/", query))
        .get<model::TaskEventFeed>();
}

std::vector<model::InvoiceTask> MerchantClientApi::reconcile_tasks(
    const std::vector<std::string>& task_ids) const {
    const auto reply =
        _request("POST", "/api/client/tasks/reconcile/", ordered_json{{"task_ids", task_ids}});
    return records_of<model::InvoiceTask>(reply, "tasks");
}

OkReply MerchantClientApi::save_task(const std::string& task_id,
                                     const model::TaskEdit& edit) const {
    return _request("POST", "/api/client/tasks/" + path_id(task_id) + "/save/",
                    task_save_body(edit))
        .get<OkReply>();
}

}  // namespace kestrova::api
