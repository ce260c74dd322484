#include "ui/logic/task_state.h"

#include "core/text.h"
#include "invoice/task_status.h"
#include "issuing/auto_invoice_runner.h"
#include "ui/logic/merchant_errors.h"
#include "ui/logic/palette.h"

namespace kestrova::ui {
namespace {

constexpr const char* WAITING_COLOUR = "#6B7280";
constexpr const char* ISSUING_COLOUR = "#2563EB";
constexpr const char* ISSUED_COLOUR = "#16A34A";
constexpr const char* FAILED_COLOUR = "#DC2626";
constexpr const char* HELD_COLOUR = "#D97706";
constexpr const char* UNDELIVERED_COLOUR = "#C2410C";

TaskStateView plain(TaskState state, std::string text, const char* colour, const char* icon) {
    return TaskStateView{state, std::move(text), {}, {}, colour, icon};
}

TaskStateView with_reason(TaskState state, const std::string& prefix, const std::string& raw,
                          const char* colour, const char* icon) {
    const MerchantMessage message = merchant_message(raw);
    TaskStateView view = plain(state, prefix + message.text, colour, icon);
    view.reason = message.text;
    if (!message.detail.empty() && message.detail != message.text) view.detail = message.detail;
    return view;
}

}  // namespace

TaskStateView task_state_view(const model::InvoiceTask& task, DeliveryState delivery) {
    const std::string status = core::trim(task.status);
    if (task.held()) {
        std::string reason = issuing::TASK_HELD_TEXT;
        if (!task.issue_hold_invoice_number.empty()) {
            reason += "（数电发票号码 " + task.issue_hold_invoice_number + "）";
        }
        TaskStateView view = plain(TaskState::held, "待核实", HELD_COLOUR, "⚠");
        view.reason = std::move(reason);
        const std::string raw = core::trim(task.issue_hold_reason);
        if (!raw.empty() && raw != view.reason) view.detail = raw;
        return view;
    }
    const std::string failure = core::trim(task.failure_reason);
    if (status == "running") return plain(TaskState::issuing, "开票中", ISSUING_COLOUR, "⟳");
    if (status == "pending") {
        if (failure.empty()) return plain(TaskState::waiting, "等待开票", WAITING_COLOUR, "○");
        return with_reason(TaskState::failed, TASK_FAILED_PREFIX, failure, FAILED_COLOUR, "✕");
    }
    if (status == "failed") {
        if (failure.empty()) return plain(TaskState::failed, "开票失败", FAILED_COLOUR, "✕");
        return with_reason(TaskState::failed, TASK_FAILED_PREFIX, failure, FAILED_COLOUR, "✕");
    }
    if (status == "success") {
        if (delivery == DeliveryState::undelivered) {
            return plain(TaskState::issued_mail_undelivered, "已开具，邮件未送达",
                         UNDELIVERED_COLOUR, "✉");
        }
        return plain(TaskState::issued, "已开具", ISSUED_COLOUR, "✓");
    }
    return plain(TaskState::other, invoice::task_status_label(status), UI_MUTED, "•");
}

std::string task_state_tooltip(const TaskStateView& view) {
    std::string tip = view.text;
    if (view.state == TaskState::held && !view.reason.empty()) tip += "：" + view.reason;
    if (!view.detail.empty()) tip += "\n" + view.detail;
    return tip;
}

}  // namespace kestrova::ui
