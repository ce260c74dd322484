#include "ui/logic/tasks_view.h"

#include <algorithm>

#include "invoice/table_rows.h"
#include "issuing/auto_invoice_runner.h"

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
        row.failure_reason = issuing::TASK_HELD_TEXT;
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

std::string run_log_line(const std::string& local_time, const std::string& message) {
    return "[" + local_time + "] " + message;
}

}  // namespace kestrova::ui
