// The history list's paging, search and texts over a real store of a few thousand tasks.
#include "ui/logic/history_view.h"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/client_store.h"
#include "support/temp_dir.h"

namespace kestrova::ui {
namespace {

using model::InvoiceTask;

constexpr int TASKS = 3000;

// Task i: finished i minutes after a base time (so the newest is the highest i), of subject a or
// b, every 10th still waiting and so never listed.
InvoiceTask history_task(int i) {
    InvoiceTask task;
    task.task_id = fmt::format("task-{:04}", i);
    task.status = i % 10 == 0 ? "pending" : (i % 7 == 0 ? "failed" : "success");
    task.buyer_name = fmt::format("{}购方{:04}", i % 2 == 0 ? "安徽" : "上海", i);
    task.buyer_tax_id = fmt::format("{}{:04}", i % 3 == 0 ? "BBB" : "AAA", i);
    task.buyer_email = fmt::format("Buyer{}@Example.com", i);
    task.invoice_number = fmt::format("INV-{:04}", i);
    task.total_amount = "120.00";
    task.invoice_subject_id = i % 4 == 0 ? "subject-b" : "subject-a";
    task.items = {
        {.product_name = "咨询服务", .quantity = "2", .unit_price = "60", .amount = "120"}};
    task.created_at = "2026-01-01T00:00:00+00:00";
    if (task.status != "pending") {
        task.finished_at =
            fmt::format("2026-02-{:02}T{:02}:{:02}:00+00:00", 1 + i / 1440, i / 60 % 24, i % 60);
    }
    task.updated_at = task.finished_at.empty() ? task.created_at : task.finished_at;
    return task;
}

class HistoryViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        store_ = new store::ClientStore(dir_->path() / "client.db");
        std::vector<InvoiceTask> tasks;
        for (int i = 1; i <= TASKS; ++i) tasks.push_back(history_task(i));
        store_->upsert_invoice_tasks(tasks);
    }
    static void TearDownTestSuite() {
        delete store_;
        delete dir_;
    }

    static test::TempDir* dir_;
    static store::ClientStore* store_;
};

test::TempDir* HistoryViewTest::dir_ = nullptr;
store::ClientStore* HistoryViewTest::store_ = nullptr;

TEST_F(HistoryViewTest, PagesOfTwentyNewestFirstWithTheRequestedPageClamped) {
    const HistoryQuery all;
    const HistoryPage first = load_history_page(*store_, all, 1);
    EXPECT_EQ(first.total, 2700);
    EXPECT_EQ(first.total_pages, 135);
    ASSERT_EQ(first.tasks.size(), 20u);
    EXPECT_EQ(first.tasks.front().task_id, "task-2999");
    EXPECT_EQ(history_page_status(first), "第 1/135 页，共 2700 条，每页 20 条");

    // Every listed task appears once across all pages, in order.
    std::set<std::string> seen;
    std::string previous_finish = "9999";
    for (int page = 1; page <= first.total_pages; ++page) {
        for (const InvoiceTask& task : load_history_page(*store_, all, page).tasks) {
            EXPECT_NE(task.status, "pending");
            EXPECT_LE(task.finished_at, previous_finish);
            previous_finish = task.finished_at;
            EXPECT_TRUE(seen.insert(task.task_id).second) << task.task_id;
        }
    }
    EXPECT_EQ(seen.size(), 2700u);

    const HistoryPage beyond = load_history_page(*store_, all, 500);
    EXPECT_EQ(beyond.page, 135);
    EXPECT_EQ(beyond.tasks.size(), 20u);
    EXPECT_EQ(beyond.tasks.back().task_id, "task-0001");
    EXPECT_EQ(load_history_page(*store_, all, -3).page, 1);
}

TEST_F(HistoryViewTest, SearchByEachFieldIgnoresLetterCaseAndKeepsTheSubjectFilter) {
    const struct {
        const char* label;
        const char* keyword;
        const char* subject;
        std::int64_t total;
    } cases[] = {
        {"公司名称", "安徽", "", 1200},     {"公司名称", " 上海购方0013 ", "", 1},
        {"税号", "bbb", "", 900},           {"税号", "AAA0001", "", 1},
        {"邮箱", "buyer12@example", "", 1}, {"发票号码", "inv-29", "", 90},
        {"发票号码", "INV-0010", "", 0},    {"公司名称", "安徽", "subject-b", 600},
        {"未知标签", "上海", "", 1500},     {"公司名称", "", "subject-a", 2100},
    };
    for (const auto& c : cases) {
        HistoryQuery query;
        query.subject_id = c.subject;
        query.search_field = history_search_field(c.label);
        query.keyword = c.keyword;
        const HistoryPage page = load_history_page(*store_, query, 1);
        EXPECT_EQ(page.total, c.total) << c.label << " " << c.keyword << " " << c.subject;
        for (const InvoiceTask& task : page.tasks) {
            if (*c.subject != '\0') {
                EXPECT_EQ(task.invoice_subject_id, c.subject);
            }
        }
    }
    EXPECT_EQ(history_search_field("税号"), "buyer_tax_id");
    EXPECT_EQ(history_search_field("other"), "buyer_name");
}

TEST(HistoryTexts, RowAndDetailsInDisplayForm) {
    InvoiceTask task = history_task(7);
    task.items.push_back(
        {.product_name = "维护费", .quantity = "1.50", .unit_price = "0.500000", .amount = "0.75"});
    task.total_amount = "120.750";
    task.invoice_subject_name = "合肥启明信息技术有限公司";
    task.local_pdf_path = "/data/fapiao_pdf/2026-02-01/发票.pdf";
    task.failure_reason = "";
    const auto row = history_row_values(task);
    EXPECT_EQ(row[0], "上海购方0007");
    EXPECT_EQ(row[1], "咨询服务 / 维护费");
    EXPECT_EQ(row[2], "2 / 1.5");
    EXPECT_EQ(row[3], "60 / 0.5");
    EXPECT_EQ(row[4], "¥120.75");
    EXPECT_EQ(row[7], "开票失败");
    EXPECT_EQ(row[8], "2026-02-01 08:07");  // China time, no seconds
    EXPECT_EQ(row[9], "");                  // no delivery recorded
    EXPECT_EQ(row[10], "再次邮件发送");

    const auto fields = history_detail_fields(task);
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[3],
              (std::pair<std::string, std::string>{"开票主体", "合肥启明信息技术有限公司"}));
    EXPECT_EQ(fields[4].second, "120.75");
    EXPECT_EQ(fields[6].second, "开票失败");
    EXPECT_EQ(fields[7].second, task.local_pdf_path);
    EXPECT_EQ(fields[9], (std::pair<std::string, std::string>{"创建时间", "2026-01-01 08:00:00"}));
    const auto items = history_detail_item_rows(task);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], (std::array<std::string, 4>{"维护费", "1.5", "0.5", "0.75"}));
    EXPECT_EQ(history_total_pages(0), 1);
    EXPECT_EQ(history_total_pages(21), 2);
    EXPECT_EQ(history_total_pages(2, 1), 2);
}

TEST(HistoryUndelivered, OnlyInvoicesWhoseNewestDeliveryHasNotArrivedAreListed) {
    test::TempDir dir;
    const store::ClientStore store(dir.path() / "client.db");
    std::vector<InvoiceTask> tasks;
    for (int i = 1; i <= 6; ++i) tasks.push_back(history_task(i));
    store.upsert_invoice_tasks(tasks);
    const auto deliver = [&](int i, const std::string& address) {
        return store.create_delivery({tasks[static_cast<std::size_t>(i - 1)].task_id, address,
                                      model::DeliveryChannel::own_mailbox,
                                      model::DeliveryPurpose::resend_original, "/pdf"});
    };
    const std::string now = "2026-07-01T08:00:00+00:00";
    // 1: sent. 2: failed. 3: waiting. 4: failed, then sent again to a changed address.
    // 5: sent, then a resend that waits. 6: no delivery at all.
    for (const int i : {1, 4}) {
        const std::int64_t id = deliver(i, "old@example.cn");
        store.claim_delivery(id, now);
        if (i == 1) store.mark_delivery_sent(id, "ok", now);
        if (i == 4) store.mark_delivery_failed(id, "邮箱认证失败", "535");
    }
    const std::int64_t failed = deliver(2, "b@example.cn");
    store.claim_delivery(failed, now);
    store.mark_delivery_failed(failed, "邮件服务器拒收：550", "550");
    deliver(3, "c@example.cn");
    const std::int64_t resent = deliver(4, "new@example.cn");
    store.claim_delivery(resent, now);
    store.mark_delivery_sent(resent, "ok", now);
    const std::int64_t first = deliver(5, "e@example.cn");
    store.claim_delivery(first, now);
    store.mark_delivery_sent(first, "ok", now);
    deliver(5, "e@example.cn");

    HistoryQuery query;
    query.undelivered_only = true;
    const HistoryPage page = load_history_page(store, query, 1);
    std::vector<std::string> listed;
    for (const InvoiceTask& task : page.tasks) listed.push_back(task.task_id);
    EXPECT_EQ(listed, (std::vector<std::string>{"task-0005", "task-0003", "task-0002"}));
    EXPECT_EQ(page.total, 3);
    EXPECT_EQ(history_delivery_text(&page.deliveries.at("task-0002")),
              "发送失败：邮件服务器拒收：550");

    query.undelivered_only = false;
    const HistoryPage all = load_history_page(store, query, 1);
    EXPECT_EQ(all.total, 6);
    EXPECT_EQ(all.deliveries.count("task-0006"), 0u);
    EXPECT_EQ(all.deliveries.at("task-0004").recipient, "new@example.cn");
}

TEST(HistoryTexts, EveryDeliveryStateInTheMerchantsWords) {
    using model::DeliveryState;
    model::InvoiceDelivery delivery;
    delivery.recipient = "buyer@example.cn";
    delivery.sent_at = "2026-07-01T08:05:09+00:00";
    delivery.next_attempt_at = "2026-07-01T09:30:00+00:00";
    delivery.failure_reason = "邮箱认证失败，请检查邮箱和授权码（535 auth failed）";
    struct Case {
        DeliveryState state;
        int attempts;
        std::string text;
    };
    const std::vector<Case> cases{
        {DeliveryState::sent, 1, "已发送（2026-07-01 16:05，buyer@example.cn）"},
        {DeliveryState::sending, 1, "发送中"},
        {DeliveryState::waiting, 0, "发送中"},
        {DeliveryState::waiting, 2, "等待重试（下次 2026-07-01 17:30）"},
        {DeliveryState::failed, 1, "发送失败：邮箱认证失败，请检查邮箱和授权码（535 auth failed）"},
    };
    for (const Case& c : cases) {
        delivery.state = c.state;
        delivery.attempts = c.attempts;
        EXPECT_EQ(history_delivery_text(&delivery), c.text);
        EXPECT_EQ(history_row_values(history_task(1), &delivery)[9], c.text);
    }
    EXPECT_EQ(history_delivery_text(nullptr), "");
}

}  // namespace
}  // namespace kestrova::ui
