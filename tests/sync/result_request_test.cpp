#include <gtest/gtest.h>

#include "sync/result_upload.h"

namespace kestrova::sync {
namespace {

using Endpoint = TaskResultRequest::Endpoint;

model::InvoiceTask task_with(const std::string& status, const std::string& reason = "") {
    model::InvoiceTask task;
    task.task_id = "task-7";
    task.status = status;
    task.invoice_number = "26342000000000000000";
    task.local_pdf_path = "D:\\fapiao_pdf\\invoice.pdf";
    task.failure_reason = reason;
    return task;
}

TEST(ResultRequestTest, SuccessesAndFailuresGoToTheirEndpointsWithTheirLogs) {
    const TaskResultRequest issued = build_task_result_sync_request(task_with("success"));
    EXPECT_EQ(issued.endpoint, Endpoint::complete);
    EXPECT_EQ(issued.invoice_number, "26342000000000000000");
    EXPECT_EQ(issued.local_path, "D:\\fapiao_pdf\\invoice.pdf");
    EXPECT_EQ(issued.file_name, "invoice.pdf");
    ASSERT_EQ(issued.logs.size(), 1u);
    EXPECT_EQ(issued.logs[0].level, "info");
    EXPECT_EQ(issued.logs[0].message, "开票客户端上报开票成功");

    const TaskResultRequest failed =
        build_task_result_sync_request(task_with("failed", "页面元素未找到"));
    EXPECT_EQ(failed.endpoint, Endpoint::fail);
    EXPECT_EQ(failed.failure_reason, "页面元素未找到");
    ASSERT_EQ(failed.logs.size(), 1u);
    EXPECT_EQ(failed.logs[0].level, "error");
    EXPECT_EQ(failed.logs[0].message, "页面元素未找到");

    EXPECT_EQ(build_task_result_sync_request(task_with("failed")).failure_reason,
              "开票客户端上报开票失败");
    for (const char* other : {"pending", "running", "cancelled", "need_manual", "locked"}) {
        EXPECT_EQ(build_task_result_sync_request(task_with(other)).endpoint, Endpoint::none)
            << other;
    }
}

TEST(ResultRequestTest, TheFileNameIsTheLastComponentOfThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\fapiao_pdf\\invoice.pdf", "invoice.pdf"},
        {"D:\\fapiao_pdf/2026-01-01\\发票.pdf", "发票.pdf"},
        {"/home/shop/fapiao_pdf/a\\b.pdf", "b.pdf"},
        {"/home/shop/fapiao_pdf/a.pdf", "a.pdf"},
        {"invoice.pdf", "invoice.pdf"},
        {"/home/shop/", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(result_file_name(path), name) << path;
}

TEST(ResultRequestTest, TheEditPayloadIsTheTasksEditableDataAsStored) {
    model::InvoiceTask task = task_with("pending");
    task.buyer_name = "甲公司";
    task.buyer_tax_id = "91340100MA2N0YYYYB";
    task.buyer_email = "a@example.cn";
    task.total_amount = "100.00";
    task.note = "改过的备注";
    task.items = {
        {.product_name = "服务", .quantity = "1", .unit_price = "100", .amount = "100.00"}};
    const model::TaskEdit edit = build_task_edit_sync_payload(task);
    EXPECT_EQ(edit.buyer_name, "甲公司");
    EXPECT_EQ(edit.buyer_tax_id, "91340100MA2N0YYYYB");
    EXPECT_EQ(edit.buyer_email, "a@example.cn");
    EXPECT_EQ(edit.total_amount, "100.00");
    EXPECT_EQ(edit.note, "改过的备注");
    EXPECT_EQ(edit.items, task.items);
}

}  // namespace
}  // namespace kestrova::sync
