#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "invoice/table_rows.h"
#include "model/invoice_request.h"
#include "ui/logic/table_column.h"

// What the review table lists: one row per request waiting for review or whose approval is
// queued or failed, newest first, as the store answers them.
namespace kestrova::ui {

inline constexpr const char* REVIEW_TABLE_KEY = "review.requests";
// Column 0 is the tick column; its heading is the tick state (ReviewTicks::heading).
inline constexpr TableColumn REVIEW_COLUMNS[] = {
    {"selected", "", 54},
    {"buyer_name", "公司名称", 210},
    {"product_names", "商品名称", 210},
    {"quantities", "数量", 90},
    {"unit_prices", "单价", 110},
    {"total_amount", "开票金额", 110},
    {"buyer_email", "邮箱", 210},
};
inline constexpr int REVIEW_TICK_COLUMN = 0;
inline constexpr int REVIEW_BUYER_COLUMN = 1;
inline constexpr int REVIEW_PRODUCTS_COLUMN = 2;
inline constexpr int REVIEW_AMOUNT_COLUMN = 5;
inline constexpr int REVIEW_COLUMN_COUNT = static_cast<int>(std::size(REVIEW_COLUMNS));

// The status line before the first list has been loaded.
inline constexpr const char* REVIEW_WAITING_STATUS = "正在等待新申请...";

struct ReviewListRow {
    invoice::ReviewRow values;
    // The request's local state: waiting, approval queued, approval failed.
    std::string local_status;
};

// The rows and the request map (the requests last loaded, by id, for when the store no longer
// has one). Requests without an id are left out.
struct ReviewListing {
    std::vector<ReviewListRow> rows;
    std::unordered_map<std::string, model::InvoiceRequest> requests;

    std::vector<std::string> ids() const;
};

ReviewListing review_listing(std::vector<model::InvoiceRequest> requests);

// The text of a cell of the review table (the tick column shows the tick mark).
std::string review_cell_text(const ReviewListRow& row, int column, bool ticked);

// Why a row looks apart from the waiting ones: its queued or failed approval; empty for a
// request waiting for review.
std::string review_row_note(const ReviewListRow& row);

// "待审核: {count} 条   |   网络空闲时等待中...".
std::string review_list_status(std::size_t count);

// The row that takes the focus after a reload: the one focused before when it is still listed
// (its row, -1 when not), else the first; -1 for an empty list.
int review_row_to_focus(int listed_rows, int focused_row);

}  // namespace kestrova::ui
