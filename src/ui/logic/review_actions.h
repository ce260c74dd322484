#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/invoice_request.h"
#include "store/client_store.h"

// What the review section's buttons do with the store and what they tell the merchant. The
// service is reached only through the sync engine: approvals wait in the store's queue for it.
namespace kestrova::ui {

// The warning of "审核通过" and "删除选中" without a tick.
inline constexpr const char* NO_TICK_TITLE = "请选择申请";
inline constexpr const char* NO_TICK_TEXT = "请先选择一条或多条待审核订单。";
inline constexpr const char* DELETE_CONFIRM_TITLE = "确认删除";
inline constexpr const char* APPROVAL_REFUSED_TITLE = "无法审核";

// The requests of a bulk approval that went into the queue, and those that did not.
struct ApprovalQueueing {
    // Their queue entries' local_operation_id, in the order queued.
    std::vector<std::string> operation_ids;
    std::vector<std::string> refused_ids;
    // One line per refused request: "{buyer}：{why}".
    std::vector<std::string> refusals;
    int queued() const { return static_cast<int>(operation_ids.size()); }
};

// "审核通过" for the ticked ids: each request, from the store or else from the request map (one
// neither has is skipped), is queued with the payload of the request as it is. A request whose
// lines cannot go out as they are, or whose entry the store could not write, is refused with the
// reason; the others are queued.
ApprovalQueueing queue_review_approvals(
    const store::ClientStore& store, const std::vector<std::string>& ticked_ids,
    const std::unordered_map<std::string, model::InvoiceRequest>& request_map);

// "已将 {n} 个订单加入审核队列，正在同步服务器。"
std::string approvals_queued_status(int count);
// "以下订单未加入审核队列：" and the refusals, one a line.
std::string approval_refusals_text(const std::vector<std::string>& refusals);

// "确定删除选中的 {n} 个待审核订单？删除后不会生成开票任务。"
std::string delete_confirmation_text(int count);
// "正在删除 {n} 个待审核订单，请稍候。"
std::string deleting_status(int count);

}  // namespace kestrova::ui
