#include "ui/logic/tasks_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "invoice/table_rows.h"
#include "taxsite/auto_invoice_runner.h"

namespace kestrova::ui {

TaskTabLayoutMetrics task_tab_layout_metrics() { return {}; }

int task_log_height_lines(const TaskTabLayoutMetrics& metrics) {
    return std::max(metrics.log_visible_lines, 2 * metrics.log_min_complete_lines);
}

std::vector<ToolbarButton> task_toolbar_order() {
    return {std::begin(TASK_TOOLBAR), std::end(TASK_TOOLBAR)};
}

std::vector<std::string> task_list_cells(const model::InvoiceTask& task) {
    invoice::TaskRow row = invoice::task_table_values(task);
    if (task.held()) {
        row.status = TASK_HELD_STATUS_LABEL;
        row.failure_reason = taxsite::TASK_HELD_TEXT;
        if (!task.issue_hold_invoice_number.empty()) {
            row.failure_reason += "（数电发票号码 " + task.issue_hold_invoice_number + "）";
        }
    }
    return {row.buyer_name,   row.product_names, row.quantities, row.unit_prices,
            row.total_amount, row.buyer_email,   row.status,     row.failure_reason};
}

bool tasks_still_waiting(const std::vector<model::InvoiceTask>& tasks) {
    return std::any_of(tasks.begin(), tasks.end(), [](const model::InvoiceTask& task) {
        return task.status == "pending" || task.status == "running";
    });
}

std::string official_email_line(const store::ClientStore& store) {
    if (!store.load_email_config().is_official()) return {};
    // Never written, or written empty because the service gave no count: "--".
    std::string remaining = store.get_setting("official_email_remaining_count", "");
    if (remaining.empty()) remaining = "--";
    const std::string pending_delivery =
        store.get_setting("official_email_pending_delivery_count", "0");
    const store::OfficialPdfUploadCounts counts = store.official_pdf_upload_counts();
    return fmt::format("官方代发：剩余 {} 封，待上传 {}，上传中 {}，待发送 {}", remaining,
                       counts.waiting, counts.uploading, pending_delivery);
}

std::string run_log_line(const std::string& local_time, const std::string& message) {
    return "[" + local_time + "] " + message;
}

}  // namespace kestrova::ui
