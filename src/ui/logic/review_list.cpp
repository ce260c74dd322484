#include "ui/logic/review_list.h"

#include "ui/logic/money_text.h"
#include "ui/logic/review_ticks.h"

namespace kestrova::ui {

std::vector<std::string> ReviewListing::ids() const {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const ReviewListRow& row : rows) ids.push_back(row.values.id);
    return ids;
}

ReviewListing review_listing(std::vector<model::InvoiceRequest> requests) {
    ReviewListing listing;
    listing.rows.reserve(requests.size());
    listing.requests.reserve(requests.size());
    for (model::InvoiceRequest& request : requests) {
        if (request.id.empty()) continue;
        listing.rows.push_back({invoice::review_table_values(request), request.local_status});
        std::string id = request.id;
        listing.requests.insert_or_assign(std::move(id), std::move(request));
    }
    return listing;
}

std::string review_cell_text(const ReviewListRow& row, int column, bool ticked) {
    const invoice::ReviewRow& values = row.values;
    switch (column) {
        case REVIEW_TICK_COLUMN:
            return tick_mark(ticked);
        case 1:
            return values.buyer_name;
        case 2:
            return values.product_names;
        case 3:
            return values.quantities;
        case 4:
            return values.unit_prices;
        case REVIEW_AMOUNT_COLUMN:
            return money_text(values.total_amount);
        case 6:
            return values.buyer_email;
        default:
            return {};
    }
}

std::string review_row_note(const ReviewListRow& row) {
    if (row.local_status == model::REQUEST_APPROVED_LOCAL)
        return "已加入审核队列，等待同步到服务器";
    if (row.local_status == model::REQUEST_SYNC_FAILED) {
        return "审核未能同步到服务器，将在下次同步时重试";
    }
    return {};
}

std::string review_list_status(std::size_t count) {
    return "待审核: " + std::to_string(count) + " 条   |   网络空闲时等待中...";
}

int review_row_to_focus(int listed_rows, int focused_row) {
    if (listed_rows <= 0) return -1;
    return focused_row >= 0 && focused_row < listed_rows ? focused_row : 0;
}

}  // namespace kestrova::ui
