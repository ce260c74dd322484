#pragma once

#include <string>
#include <vector>

#include "model/invoice_task.h"
#include "store/client_store.h"
#include "ui/logic/settings_pages.h"

// What the tasks section shows: its layout figures, toolbar, task list and official-mail line.
namespace kestrova::ui {

inline constexpr int TASKS_TABLE_VISIBLE_ROWS = 6;
inline constexpr int TASKS_LOG_VISIBLE_LINES = 12;
inline constexpr int TASKS_LOG_MIN_COMPLETE_LINES = 4;
// The run log keeps this many of its last lines on screen; the log file keeps every line.
inline constexpr int TASKS_LOG_MAX_LINES = 5000;
inline constexpr const char* TAX_BROWSER_CHOICE_KEY = "tax_browser_choice";
inline constexpr const char* TASKS_TABLE_KEY = "tasks.pending";
inline constexpr const char* TASK_EDITOR_ITEMS_TABLE_KEY = "tasks.editor_items";
// After a run the list is read again every this many milliseconds while tasks wait.
inline constexpr int TASKS_POLL_MS = 3000;

inline constexpr const char* BROWSER_NOT_OPEN_STATUS = "浏览器未打开";
inline constexpr const char* OPEN_BROWSER_LABEL = "打开浏览器";
inline constexpr const char* AUTO_SYNC_NOTE =
    "已自动同步：待审核申请、等待开票任务和开票结果；历史订单请到历史页手动同步最近 30 天。";

struct TaskTabLayoutMetrics {
    int task_table_rows = TASKS_TABLE_VISIBLE_ROWS;
    int log_visible_lines = TASKS_LOG_VISIBLE_LINES;
    int log_min_complete_lines = TASKS_LOG_MIN_COMPLETE_LINES;
};
TaskTabLayoutMetrics task_tab_layout_metrics();
// The log's height in lines: at least its visible lines and twice the minimum of complete lines.
int task_log_height_lines(const TaskTabLayoutMetrics& metrics);

struct ToolbarButton {
    const char* key;
    const char* label;
};
inline constexpr ToolbarButton TASK_TOOLBAR[] = {
    {"open_browser", OPEN_BROWSER_LABEL},
    {"start_auto_invoice", "开始自动开票"},
    {"stop", "停止"},
    {"sync_tasks", "同步任务"},
};
std::vector<ToolbarButton> task_toolbar_order();

// The state (with a failure's reason) stands next to the buyer, so it is read without scrolling.
inline constexpr TableColumn TASK_COLUMNS[] = {
    {"buyer_name", "购方名称", 160}, {"status", "状态", 260},    {"total_amount", "总金额", 110},
    {"product_names", "商品", 190},  {"quantities", "数量", 80}, {"unit_prices", "单价", 100},
    {"buyer_email", "邮箱", 180},
};
inline constexpr int TASK_BUYER_COLUMN = 0;
inline constexpr int TASK_STATUS_COLUMN = 1;
inline constexpr int TASK_PRODUCTS_COLUMN = 3;
inline constexpr int TASK_AMOUNT_COLUMN = 2;

// The list's cells of a task, in TASK_COLUMNS order: the state's text (task_state_view) and the
// total as money.
std::vector<std::string> task_list_cells(const model::InvoiceTask& task);

// After a run the list is polled while any of its tasks is pending or running.
bool tasks_still_waiting(const std::vector<model::InvoiceTask>& tasks);

// The tasks section's official-mail line: sync::official_email_status_text with this unit.
inline constexpr const char* OFFICIAL_EMAIL_LINE_UNIT = " 封";

// "[HH:MM:SS] {message}".
std::string run_log_line(const std::string& local_time, const std::string& message);

}  // namespace kestrova::ui
