#include "invoice/table_rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "invoice/task_status.h"

namespace kestrova::invoice {
namespace {

model::InvoiceRequest as_request(const nlohmann::json& sent) {
    return sent.get<model::InvoiceRequest>();
}

model::InvoiceTask as_task(const nlohmann::json& sent) { return sent.get<model::InvoiceTask>(); }

TEST(ReviewTableValues, RowsKeepTheirRequestIds) {
    const auto request = [](const char* id) {
        return nlohmann::json{
            {"id", id},
            {"buyer", {{"name", "测试公司"}, {"tax_id", "TAX"}, {"email", "b@example.com"}}},
            {"total_amount", "120.00"},
            {"items",
             {{{"product_name", "服务A"}, {"quantity", "2"}, {"unit_price", "50.00"}},
              {{"product_name", "服务B"}, {"quantity", "1.0000"}, {"unit_price", "20.00"}}}}};
    };
    const ReviewRow first = review_table_values(as_request(request("req-1")));
    const ReviewRow second = review_table_values(as_request(request("req-2")));
    EXPECT_EQ(first, (ReviewRow{"req-1", "测试公司", "TAX", "b@example.com", "服务A / 服务B",
                                "2 / 1", "50 / 20", "120"}));
    EXPECT_EQ(second.id, "req-2");
    EXPECT_EQ(second.buyer_name, first.buyer_name);
}

TEST(ReviewTableValues, SingleLineAndMalformedRecords) {
    const auto single = nlohmann::json::parse(R"({"id": 7, "total_amount": "88.00",
        "items": [{"product_name": "服务", "quantity": "1.0000", "unit_price": "88.00"}]})");
    const ReviewRow row = review_table_values(as_request(single));
    EXPECT_EQ(row.id, "7");
    EXPECT_EQ(row.quantities, "1");
    EXPECT_EQ(row.unit_prices, "88");
    EXPECT_EQ(row.total_amount, "88");

    const ReviewRow broken = review_table_values(as_request(
        nlohmann::json::parse(R"({"id": "x", "buyer": [], "items": ["a", {"quantity": "abc"}]})")));
    EXPECT_EQ(broken, (ReviewRow{"x", "", "", "", "", "abc", "", ""}));
}

TEST(TaskTableValues, ShowsLabelsDisplayFormsAndChinaTimes) {
    const auto task = nlohmann::json::parse(R"({
        "task_id": "t-1", "buyer_name": "测试公司", "buyer_email": "b@example.com",
        "total_amount": "121.00", "status": "pending", "invoice_number": "",
        "failure_reason": "", "created_at": "2026-07-28T09:32:04+00:00",
        "updated_at": "2026-07-28T09:35:04+00:00", "finished_at": "2026-07-28T09:36:04+00:00",
        "items": [{"product_name": "服务A", "quantity": "2", "unit_price": "50.50"},
                  {"product_name": "服务B", "quantity": "1", "unit_price": "20.00"}]
    })");
    EXPECT_EQ(task_table_values(as_task(task)),
              (TaskRow{"测试公司", "b@example.com", "服务A / 服务B", "2 / 1", "50.5 / 20", "121",
                       "", "等待开票", "", "2026-07-28 17:32", "2026-07-28 17:36"}));

    model::InvoiceTask open = as_task(task);
    open.finished_at = " ";
    open.status = "on_hold";
    const TaskRow row = task_table_values(open);
    EXPECT_EQ(row.updated_at, "2026-07-28 17:35");
    EXPECT_EQ(row.status, "on_hold");
    EXPECT_EQ(row.unit_prices, "50.5 / 20");

    EXPECT_EQ(
        task_table_values(as_task(nlohmann::json::parse(R"({"items": "none", "status": null})"))),
        TaskRow{});
}

TEST(TaskStatusLabels, EveryStatusHasItsLabel) {
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"pending", "等待开票"},       {"running", "开票中"},
        {"success", "开票成功"},       {"failed", "开票失败"},
        {"need_manual", "需人工处理"}, {"cancelled", "已取消"},
        {"locked", "已领取"},          {"", ""},
        {"PENDING", "PENDING"},
    };
    for (const auto& [status, label] : expected) EXPECT_EQ(task_status_label(status), label);
    EXPECT_TRUE(is_waiting_task_status("pending"));
    EXPECT_TRUE(is_waiting_task_status("running"));
    EXPECT_FALSE(is_waiting_task_status("locked"));
    EXPECT_FALSE(is_waiting_task_status("success"));
}

}  // namespace
}  // namespace kestrova::invoice
