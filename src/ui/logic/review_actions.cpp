#include "ui/logic/review_actions.h"

#include <optional>

#include <spdlog/spdlog.h>

#include "invoice/review_payload.h"

namespace kestrova::ui {

namespace {

std::optional<model::InvoiceRequest> request_to_approve(
    const store::ClientStore& store, const std::string& id,
    const std::unordered_map<std::string, model::InvoiceRequest>& request_map) {
    if (std::optional<model::InvoiceRequest> stored = store.get_request(id)) return stored;
    const auto remembered = request_map.find(id);
    if (remembered == request_map.end()) return std::nullopt;
    return remembered->second;
}

}  // namespace

ApprovalQueueing queue_review_approvals(
    const store::ClientStore& store, const std::vector<std::string>& ticked_ids,
    const std::unordered_map<std::string, model::InvoiceRequest>& request_map) {
    ApprovalQueueing result;
    for (const std::string& id : ticked_ids) {
        std::string buyer = id;
        try {
            const std::optional<model::InvoiceRequest> request =
                request_to_approve(store, id, request_map);
            if (!request) continue;
            if (!request->buyer.name.empty()) buyer = request->buyer.name;
            result.operation_ids.push_back(
                store.queue_approval(id, invoice::build_review_payload(*request)));
        } catch (const std::exception& failure) {
            // Lines the approval cannot take as they are (ReviewPayloadError), or the store.
            spdlog::warn("approval of request {} not queued: {}", id, failure.what());
            result.refused_ids.push_back(id);
            result.refusals.push_back(buyer + "：" + failure.what());
        }
    }
    return result;
}

std::string approvals_queued_status(int count) {
    return "已将 " + std::to_string(count) + " 个订单加入审核队列，正在同步服务器。";
}

std::string approval_refusals_text(const std::vector<std::string>& refusals) {
    std::string text = "以下订单未加入审核队列：";
    for (const std::string& refusal : refusals) text += "\n" + refusal;
    return text;
}

std::string delete_confirmation_text(int count) {
    return "确定删除选中的 " + std::to_string(count) + " 个待审核订单？删除后不会生成开票任务。";
}

std::string deleting_status(int count) {
    return "正在删除 " + std::to_string(count) + " 个待审核订单，请稍候。";
}

}  // namespace kestrova::ui
