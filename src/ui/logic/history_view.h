#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/invoice_delivery.h"
#include "model/invoice_task.h"
#include "store/history_filter.h"
#include "ui/logic/table_column.h"
#include "ui/logic/task_state.h"

namespace kestrova::store {
class ClientStore;
}

// What the history section shows: the search, the paging and the texts of its table and of the
// order details, without widgets.
namespace kestrova::ui {

inline constexpr int HISTORY_PAGE_SIZE = 20;
inline constexpr int HISTORY_TABLE_ROWS = 18;

struct HistorySearchField {
    const char* label;
    const char* field;
};

inline constexpr std::array<HistorySearchField, 4> HISTORY_SEARCH_FIELDS = {{
    {"公司名称", "buyer_name"},
    {"税号", "buyer_tax_id"},
    {"邮箱", "buyer_email"},
    {"发票号码", "invoice_number"},
}};

// The task field searched for a label of the drop-down; an unlisted label searches buyer_name.
std::string history_search_field(std::string_view label);

inline constexpr const char* HISTORY_OPERATION_COLUMN = "operation";
inline constexpr const char* HISTORY_RESEND_TEXT = "再次邮件发送";
inline constexpr int HISTORY_BUYER_COLUMN = 0;
inline constexpr int HISTORY_PRODUCTS_COLUMN = 1;
inline constexpr int HISTORY_AMOUNT_COLUMN = 4;
inline constexpr int HISTORY_STATUS_COLUMN = 7;

inline constexpr const char* HISTORY_UNDELIVERED_FILTER_TEXT = "邮件未送达";

inline constexpr std::array<TableColumn, 11> HISTORY_COLUMNS = {{
    {"buyer_name", "购方名称", 160},
    {"product_names", "商品", 180},
    {"quantities", "数量", 80},
    {"unit_prices", "单价", 90},
    {"total_amount", "总金额", 100},
    {"invoice_number", "发票号码", 190},  // 20 digits shown whole
    {"buyer_email", "邮箱", 180},
    {"status", "状态", 150},
    {"finished_at", "完成时间", 130},
    {"delivery", "邮件状态", 220},
    {HISTORY_OPERATION_COLUMN, "操作", 110},
}};

inline constexpr std::array<TableColumn, 4> HISTORY_DETAIL_ITEM_COLUMNS = {{
    {"product_name", "商品名称", 160},
    {"quantity", "数量", 100},
    {"unit_price", "单价", 100},
    {"amount", "金额", 100},
}};

// What the list shows: the subject filter (empty for all), the search field and keyword, the
// finish time and the statuses.
using HistoryQuery = store::HistoryFilter;

struct HistoryPage {
    int page = 1;
    int total_pages = 1;
    std::int64_t total = 0;
    std::vector<model::InvoiceTask> tasks;
    // The newest delivery of each task of the page that has one.
    std::map<std::string, model::InvoiceDelivery> deliveries;
};

// The smallest number of pages of page_size that holds total, at least 1.
int history_total_pages(std::int64_t total, int page_size = HISTORY_PAGE_SIZE);

// Counts the query's tasks, clamps the wanted page to 1 .. the page count and reads that page.
HistoryPage load_history_page(const store::ClientStore& store, const HistoryQuery& query,
                              int wanted_page, int page_size = HISTORY_PAGE_SIZE);

// "第 {page}/{total_pages} 页，共 {total} 条，每页 {page_size} 条"
std::string history_page_status(const HistoryPage& page, int page_size = HISTORY_PAGE_SIZE);
// Before the first load: "第 1/1 页，共 0 条".
inline constexpr const char* HISTORY_INITIAL_PAGE_STATUS = "第 1/1 页，共 0 条";

// How the invoice's newest delivery stands: "已发送（{time}，{address}）", "发送中",
// "等待重试（下次 {time}）", "发送失败：{reason}"; empty without a delivery. Times in China time,
// without seconds.
std::string history_delivery_text(const model::InvoiceDelivery* delivery);

// The texts of one row, in the order of HISTORY_COLUMNS.
// How far the mail of an issued task has come, as the state column reads it: a first attempt
// still waiting is on its way; a retry or a failure has not arrived.
DeliveryState history_delivery_state(const model::InvoiceDelivery* delivery);

std::array<std::string, HISTORY_COLUMNS.size()> history_row_values(
    const model::InvoiceTask& task, const model::InvoiceDelivery* delivery = nullptr);

// The read-only fields of the order details, label and text, in their order.
std::vector<std::pair<std::string, std::string>> history_detail_fields(
    const model::InvoiceTask& task);

// The detail's item table, in the order of HISTORY_DETAIL_ITEM_COLUMNS, decimals in display form.
std::vector<std::array<std::string, HISTORY_DETAIL_ITEM_COLUMNS.size()>> history_detail_item_rows(
    const model::InvoiceTask& task);

}  // namespace kestrova::ui
