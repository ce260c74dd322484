#include "ui/logic/history_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.h"
#include "invoice/datetime_display.h"
#include "invoice/decimal_display.h"
#include "invoice/table_rows.h"
#include "store/client_store.h"
#include "ui/logic/money_text.h"
#include "ui/logic/task_state.h"

namespace kestrova::ui {

std::string history_search_field(std::string_view label) {
    for (const HistorySearchField& choice : HISTORY_SEARCH_FIELDS) {
        if (label == choice.label) return choice.field;
    }
    return HISTORY_SEARCH_FIELDS[0].field;
}

int history_total_pages(std::int64_t total, int page_size) {
    const std::int64_t size = std::max(page_size, 1);
    return static_cast<int>(
        std::max<std::int64_t>(1, (std::max<std::int64_t>(total, 0) + size - 1) / size));
}

HistoryPage load_history_page(const store::ClientStore& store, const HistoryQuery& query,
                              int wanted_page, int page_size) {
    HistoryPage page;
    page.total = store.count_history_tasks(query);
    page.total_pages = history_total_pages(page.total, page_size);
    page.page = std::clamp(wanted_page, 1, page.total_pages);
    page.tasks = store.list_history_tasks_page(query, page.page, page_size);
    std::vector<std::string> ids;
    for (const model::InvoiceTask& task : page.tasks) ids.push_back(task.task_id);
    page.deliveries = store.latest_deliveries(ids);
    return page;
}

std::string history_page_status(const HistoryPage& page, int page_size) {
    return fmt::format("第 {}/{} 页，共 {} 条，每页 {} 条", page.page, page.total_pages, page.total,
                       page_size);
}

DeliveryState history_delivery_state(const model::InvoiceDelivery* delivery) {
    if (delivery == nullptr) return DeliveryState::not_recorded;
    switch (delivery->state) {
        case model::DeliveryState::sent:
            return DeliveryState::sent;
        case model::DeliveryState::sending:
            return DeliveryState::sending;
        case model::DeliveryState::waiting:
            return delivery->attempts == 0 ? DeliveryState::sending : DeliveryState::undelivered;
        case model::DeliveryState::failed:
            break;
    }
    return DeliveryState::undelivered;
}

std::string history_delivery_text(const model::InvoiceDelivery* delivery) {
    if (delivery == nullptr) return {};
    using model::DeliveryState;
    switch (delivery->state) {
        case DeliveryState::sent:
            return "已发送（" + invoice::format_client_datetime(delivery->sent_at, false) + "，" +
                   delivery->recipient + "）";
        case DeliveryState::sending:
            return "发送中";
        case DeliveryState::waiting:
            if (delivery->attempts == 0 || delivery->next_attempt_at.empty()) return "发送中";
            return "等待重试（下次 " +
                   invoice::format_client_datetime(delivery->next_attempt_at, false) + "）";
        case DeliveryState::failed:
            break;
    }
    return "发送失败：" + delivery->failure_reason;
}

std::array<std::string, HISTORY_COLUMNS.size()> history_row_values(
    const model::InvoiceTask& task, const model::InvoiceDelivery* delivery) {
    invoice::TaskRow row = invoice::task_table_values(task);
    return {std::move(row.buyer_name),
            std::move(row.product_names),
            std::move(row.quantities),
            std::move(row.unit_prices),
            money_text(task.total_amount),
            std::move(row.invoice_number),
            std::move(row.buyer_email),
            task_state_view(task, history_delivery_state(delivery)).text,
            std::move(row.updated_at),
            history_delivery_text(delivery),
            HISTORY_RESEND_TEXT};
}

std::vector<std::pair<std::string, std::string>> history_detail_fields(
    const model::InvoiceTask& task) {
    return {
        {"公司名称", task.buyer_name},
        {"税号", task.buyer_tax_id},
        {"邮箱", task.buyer_email},
        {"开票主体", task.invoice_subject_name},
        {"总金额", invoice::format_decimal_display(task.total_amount)},
        {"发票号码", task.invoice_number},
        {"状态", task_state_view(task).text},
        {"发票文件路径", task.local_pdf_path},
        {"失败原因", task.failure_reason},
        {"创建时间", invoice::format_client_datetime(task.created_at)},
        {"更新时间", invoice::format_client_datetime(task.updated_at)},
    };
}

std::vector<std::array<std::string, HISTORY_DETAIL_ITEM_COLUMNS.size()>> history_detail_item_rows(
    const model::InvoiceTask& task) {
    std::vector<std::array<std::string, HISTORY_DETAIL_ITEM_COLUMNS.size()>> rows;
    for (const model::InvoiceLine& item : task.items) {
        rows.push_back({item.product_name, invoice::format_quantity_display(item.quantity),
                        invoice::format_decimal_display(item.unit_price),
                        invoice::format_decimal_display(item.amount)});
    }
    return rows;
}

}  // namespace kestrova::ui
