// The history section as the merchant uses it, offscreen: paging and search over a store of a few
// thousand tasks, mailing again through a real SMTP server (aiosmtpd) and through the service
// sandbox's official mailbox, the order details, the 30-day sync and the retention setting.
#include "ui/history_tab.h"
#include "ui/logic/history_view.h"

#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "mail/curl_smtp_transport.h"
#include "mail/mail_test_support.h"
#include "mail/mime_encoding.h"
#include "offline_account_service.h"
#include "section_test_support.h"
#include "ui/client_style.h"
#include "ui/history_detail_dialog.h"
#include "ui/logic/list_search.h"
#include "ui/logic/pdf_retention.h"
#include "ui/merchant_client_app.h"
#include "ui/pdf_cleanup_start.h"
#include "ui/settings_prompts.h"
#include "workbook_reader.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using model::InvoiceTask;
using testing::button;
using testing::cell;
using testing::ShownMessage;
using namespace std::chrono_literals;

constexpr const char* SENDER = "merchant@example.com";
constexpr const char* CODE = "auth-CODE-7788";
constexpr int OPERATION = static_cast<int>(HISTORY_COLUMNS.size()) - 1;

void click_cell(QTableWidget* table, int row, int column, bool twice = false) {
    const QPoint centre = table->visualRect(table->model()->index(row, column)).center();
    // A double click is a click followed by the double-click event, as a mouse sends it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    if (twice) QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
}

class HistoryTabTest : public ::testing::Test {
  protected:
    void TearDown() override { harness.finish(); }

    HistoryTab& open_section() {
        tab = std::make_unique<HistoryTab>(
            harness.context(),
            HistoryMail{std::make_shared<mail::CurlSmtpTransport>(transport_trusting_test_ca()),
                        clock});
        harness.show(*tab);
        return *tab;
    }

    mail::CurlSmtpTransport transport_trusting_test_ca() const {
        const std::string ca = pki ? pki->ca_certificate().string() : std::string();
        return mail::CurlSmtpTransport({5s, 10s, 30s}, [ca](const std::string& name) {
            return name == "SSL_CERT_FILE" ? std::optional<std::string>(ca) : std::nullopt;
        });
    }

    // A finished task in the store, with its PDF in today's folder when pdf_bytes is given.
    InvoiceTask stored_task(const std::string& id, const std::string& email,
                            const std::string& pdf_bytes = {}) {
        InvoiceTask task;
        task.task_id = id;
        task.status = "success";
        task.buyer_name = "上海明远贸易有限公司";
        task.buyer_tax_id = "91310000MA1MY0001A";
        task.buyer_email = email;
        task.total_amount = "121.00";
        task.invoice_number = "24312000000012345678";
        task.items = {
            {.product_name = "技术服务", .quantity = "1", .unit_price = "121", .amount = "121"}};
        task.invoice_subject_name = "合肥启明信息技术有限公司";
        task.created_at = "2026-02-01T01:00:00+00:00";
        task.finished_at = "2026-02-01T02:00:00+00:00";
        harness.store.upsert_invoice_task(task);
        if (!pdf_bytes.empty()) {
            const fs::path pdf = core::invoice_pdf_dir_for_today(harness.dir.path()) /
                                 ("发票_" + id + "_上海明远.pdf");
            fs::create_directories(pdf.parent_path());
            test::write_file(pdf, pdf_bytes);
            harness.store.update_task_fields(id, {.local_pdf_path = core::path_to_utf8(pdf)},
                                             false);
        }
        return *harness.store.get_task(id);
    }

    void use_own_mailbox(int port) {
        harness.store.save_email_config("163", SENDER, CODE, "127.0.0.1", std::to_string(port),
                                        true, false);
    }

    std::unique_ptr<mail::test::SmtpTestServer> start_smtp() {
        pki = std::make_unique<mail::test::TestPki>(harness.dir.path());
        mail::test::ServerOptions options;
        options.identity = pki->issue_server("smtp", "DNS:localhost,IP:127.0.0.1");
        options.login = SENDER;
        options.password = CODE;
        fs::create_directories(harness.dir / "received");
        return std::make_unique<mail::test::SmtpTestServer>(harness.dir / "received", options);
    }

    // The next box shown after `before` boxes.
    const ShownMessage* wait_for_box(std::size_t before) {
        if (!testing::wait_until([&] { return harness.messages.shown.size() > before; }))
            return nullptr;
        return &harness.messages.shown[before];
    }

    testing::SectionHarness harness;
    // Made by start_smtp, before the section is opened.
    std::unique_ptr<mail::test::TestPki> pki;
    std::shared_ptr<mail::test::RecordingClock> clock =
        std::make_shared<mail::test::RecordingClock>();
    std::unique_ptr<HistoryTab> tab;
};

// Task i of a large history: finished i minutes after a base time, subject a or b, every 20th
// still pending.
InvoiceTask bulk_task(int i) {
    InvoiceTask task;
    task.task_id = fmt::format("t-{:05}", i);
    task.status = i % 20 == 0 ? "pending" : "success";
    task.buyer_name = fmt::format("购方{:05}", i);
    task.buyer_tax_id = fmt::format("{}{:05}", i % 5 == 0 ? "BBB" : "AAA", i);
    task.total_amount = "10";
    task.invoice_subject_id = i % 2 == 0 ? "s-b" : "s-a";
    task.created_at = "2026-01-01T00:00:00+00:00";
    task.finished_at =
        fmt::format("2026-01-{:02}T{:02}:{:02}:00+00:00", 2 + i / 1440, i / 60 % 24, i % 60);
    return task;
}

TEST_F(HistoryTabTest, DaysAndStateFilterAtOnceAndTheTotalsCoverEveryPage) {
    const struct {
        const char* id;
        const char* status;
        const char* finished_at;
        const char* amount;
    } seeded[] = {
        {"feb-1-early", "success", "2026-01-31T16:30:00+00:00", "100.00"},  // 02-01 00:30 China
        {"feb-1-failed", "failed", "2026-02-01T09:00:00+08:00", "20.50"},
        {"jan-31", "success", "2026-01-31T15:59:00+00:00", "7"},  // 01-31 23:59 China
        {"feb-2", "cancelled", "2026-02-02T03:00:00+00:00", "3"},
    };
    for (const auto& row : seeded) {
        InvoiceTask task;
        task.task_id = row.id;
        task.status = row.status;
        task.buyer_name = std::string("购方") + row.id;
        task.total_amount = row.amount;
        task.created_at = "2026-01-01T00:00:00+00:00";
        task.finished_at = row.finished_at;
        harness.store.upsert_invoice_task(task);
    }
    stored_task("today", "a@example.com");
    harness.store.upsert_invoice_task([&] {
        InvoiceTask task = *harness.store.get_task("today");
        task.finished_at = core::now_iso();
        return task;
    }());
    HistoryTab& history = open_section();
    const auto ids = [&] {
        std::vector<std::string> shown;
        for (const InvoiceTask& task : history.visible_tasks()) shown.push_back(task.task_id);
        return shown;
    };
    const auto totals = [&] { return to_utf8(history.totals()->text()); };
    EXPECT_EQ(ids().size(), 5U);
    EXPECT_EQ(totals(), "共 5 条，合计 ¥251.50    已选 0 条，合计 ¥0.00");

    history.day_range()->setCurrentIndex(1);  // 今天
    EXPECT_EQ(ids(), std::vector<std::string>{"today"});
    history.day_range()->setCurrentIndex(3);  // 本月
    EXPECT_EQ(ids(), std::vector<std::string>{"today"});

    // A chosen day is a day in China, whatever offset the times were stored with.
    history.day_range()->setCurrentIndex(4);
    EXPECT_TRUE(history.first_day()->isEnabled());
    history.first_day()->setDate(QDate(2026, 2, 1));
    history.last_day()->setDate(QDate(2026, 2, 1));
    EXPECT_EQ(ids(), (std::vector<std::string>{"feb-1-failed", "feb-1-early"}));
    EXPECT_EQ(totals(), "共 2 条，合计 ¥120.50    已选 0 条，合计 ¥0.00");
    history.state_filter()->setCurrentIndex(1);  // 已开具
    EXPECT_EQ(ids(), std::vector<std::string>{"feb-1-early"});
    history.state_filter()->setCurrentIndex(2);  // 开票失败
    EXPECT_EQ(ids(), std::vector<std::string>{"feb-1-failed"});
    EXPECT_EQ(cell(history.table(), 0, 7), "开票失败");
    history.table()->selectRow(0);
    EXPECT_EQ(totals(), "共 1 条，合计 ¥20.50    已选 1 条，合计 ¥20.50");

    // A range given backwards is turned round.
    history.state_filter()->setCurrentIndex(0);
    history.first_day()->setDate(QDate(2026, 2, 2));
    history.last_day()->setDate(QDate(2026, 1, 31));
    EXPECT_EQ(ids().size(), 4U);
    history.day_range()->setCurrentIndex(0);
    EXPECT_FALSE(history.first_day()->isEnabled());
    EXPECT_EQ(ids().size(), 5U);
}

// The save-file question answered with a chosen path.
class SavePathPrompts final : public SettingsPrompts {
  public:
    std::optional<std::string> ask_text(QWidget*, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool ask_yes_no(QWidget*, const std::string&, const std::string&) override { return false; }
    std::optional<std::filesystem::path> choose_save_file(QWidget*, const std::string&,
                                                          const std::string& initial_name,
                                                          const std::string& filter,
                                                          const std::string&) override {
        asked_name = initial_name;
        asked_filter = filter;
        return path;
    }

    std::optional<std::filesystem::path> path;
    std::string asked_name;
    std::string asked_filter;
};

TEST_F(HistoryTabTest, TheExcelExportHasTheRowsTypesAndTotalsOfTheFilteredList) {
    std::vector<InvoiceTask> tasks;
    for (int i = 1; i <= 45; ++i) {
        InvoiceTask task = bulk_task(i);
        task.status = i % 3 == 0 ? "failed" : "success";
        task.total_amount = fmt::format("{}.{:02}", i, i);
        task.invoice_number = fmt::format("2634200000223965{:04}", i);
        task.finished_at = fmt::format("2026-02-01T02:{:02}:00+00:00", i);
        tasks.push_back(task);
    }
    harness.store.upsert_invoice_tasks(tasks);
    HistoryTab& history = open_section();
    SavePathPrompts prompts;
    history.set_file_prompts(prompts);
    history.state_filter()->setCurrentIndex(1);  // 已开具: 30 of them, on two pages
    ASSERT_EQ(history.table()->rowCount(), 20);
    const std::string totals = to_utf8(history.totals()->text());

    prompts.path = harness.dir / "历史订单.xlsx";
    button(history.root(), "导出 Excel")->click();
    EXPECT_TRUE(prompts.asked_name.starts_with("历史订单_")) << prompts.asked_name;
    EXPECT_NE(prompts.asked_filter.find("*.xlsx"), std::string::npos);
    ASSERT_FALSE(harness.messages.shown.empty());
    EXPECT_EQ(harness.messages.shown.back().title, "导出完成");
    EXPECT_EQ(harness.messages.shown.back().text,
              "已导出 30 条到：" + core::path_to_utf8(*prompts.path));

    const nlohmann::json book = test::read_workbook(*prompts.path);
    ASSERT_TRUE(book.contains("rows"));
    const nlohmann::json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 31U);  // the headings and every page's rows
    EXPECT_EQ(rows[0][6]["value"], "总金额");
    EXPECT_EQ(rows[0][7]["value"], "发票号码");
    // Newest first, as listed, in China time.
    std::vector<std::string> issued_times;
    for (int i = 45; i >= 1; --i) {
        if (i % 3 != 0) issued_times.push_back(fmt::format("2026-02-01 10:{:02}:00", i));
    }
    std::int64_t cents = 0;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row][6]["type"], "float") << row;
        EXPECT_EQ(rows[row][7]["type"], "str") << row;
        EXPECT_EQ(rows[row][7]["value"].get<std::string>().size(), 20U) << row;
        EXPECT_EQ(rows[row][8]["value"], "已开具") << row;
        EXPECT_EQ(rows[row][11]["type"], "datetime") << row;
        EXPECT_EQ(rows[row][11]["value"], issued_times[row - 1]) << row;
        cents += std::llround(rows[row][6]["value"].get<double>() * 100);
    }
    // The workbook's sum is the list's total.
    EXPECT_EQ(totals.substr(0, totals.find("    ")), "共 30 条，合计 " + cents_text(cents));
    EXPECT_EQ(rows[1][0]["value"], history.visible_tasks().front().buyer_name);

    // A file that cannot be written is an error box, and nothing is left behind.
    prompts.path = harness.dir / "没有的文件夹" / "历史订单.xlsx";
    button(history.root(), "导出 Excel")->click();
    EXPECT_EQ(harness.messages.shown.back().title, "导出失败");
    // Cancelling writes nothing and says nothing.
    const std::size_t shown = harness.messages.shown.size();
    prompts.path.reset();
    button(history.root(), "导出 Excel")->click();
    EXPECT_EQ(harness.messages.shown.size(), shown);
}

TEST_F(HistoryTabTest, PagesAndSearchesAFewThousandTasks) {
    std::vector<InvoiceTask> tasks;
    for (int i = 1; i <= 2500; ++i) tasks.push_back(bulk_task(i));
    harness.store.upsert_invoice_tasks(tasks);
    harness.store.sync_subject_cache(
        {{.id = "s-a", .name = "甲公司"}, {.id = "s-b", .name = "乙公司"}});
    HistoryTab& history = open_section();
    QTableWidget* table = history.table();

    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/119 页，共 2375 条，每页 20 条");
    ASSERT_EQ(table->rowCount(), 20);
    EXPECT_EQ(cell(table, 0, 0), "购方02499");
    EXPECT_EQ(cell(table, 0, OPERATION), "再次邮件发送");
    EXPECT_EQ(to_utf8(table->horizontalHeaderItem(8)->text()), "完成时间");

    QPushButton* next = history.root()->findChild<QPushButton*>("history_next");
    QPushButton* previous = history.root()->findChild<QPushButton*>("history_previous");
    next->click();
    next->click();
    EXPECT_EQ(history.page(), 3);
    EXPECT_EQ(cell(table, 0, 0), "购方02457");  // 40 tasks on, two skipped as pending
    for (int i = 0; i < 5; ++i) previous->click();
    EXPECT_EQ(history.page(), 1);

    // A reload keeps the page; a search starts from page 1. Chinese and Latin input arrive as
    // input-method commits; Return searches.
    next->click();
    history.refresh();
    EXPECT_EQ(history.page(), 2);
    history.search_field()->setCurrentIndex(1);  // 税号
    testing::commit_text(history.keyword(), std::string("bbb"));
    QTest::keyClick(history.keyword(), Qt::Key_Return);
    EXPECT_EQ(history.page(), 1);
    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/19 页，共 375 条，每页 20 条");
    for (int row = 0; row < table->rowCount(); ++row) {
        EXPECT_TRUE(
            history.visible_tasks()[static_cast<std::size_t>(row)].buyer_tax_id.starts_with("BBB"));
    }
    history.search_field()->setCurrentIndex(0);
    testing::commit_text(history.keyword(), std::string("购方0249"));
    button(history.root(), "搜索")->click();
    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/1 页，共 10 条，每页 20 条");
    button(history.root(), "清空")->click();
    EXPECT_TRUE(history.keyword()->text().isEmpty());
    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/119 页，共 2375 条，每页 20 条");
    // Typing searches by itself, from page 1, once the typed keys are handled.
    next->click();
    testing::commit_text(history.keyword(), std::string("购方0249"));
    testing::process_events();
    EXPECT_EQ(history.page(), 1);
    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/1 页，共 10 条，每页 20 条");
    history.keyword()->clear();
    testing::process_events();
    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/119 页，共 2375 条，每页 20 条");

    // The subject filter: saved, and the list starts again at page 1 with that subject only.
    next->click();
    for (QRadioButton* radio : history.root()->findChildren<QRadioButton*>()) {
        if (radio->text() == QStringLiteral("乙公司")) radio->click();
    }
    EXPECT_EQ(harness.store.get_setting("history_subject_filter_id"), "s-b");
    EXPECT_EQ(history.page(), 1);
    EXPECT_EQ(to_utf8(history.page_status()->text()), "第 1/57 页，共 1125 条，每页 20 条");
    for (const InvoiceTask& task : history.visible_tasks())
        EXPECT_EQ(task.invoice_subject_id, "s-b");
}

TEST_F(HistoryTabTest, ResendThroughTheOwnMailboxDeliversThePdfIntact) {
    auto server = start_smtp();
    use_own_mailbox(server->port());
    std::string pdf_bytes = "%PDF-1.4\r\n";
    for (int i = 0; i < 70000; ++i) pdf_bytes += static_cast<char>((i * 37 + 11) % 256);
    const InvoiceTask task = stored_task("t-mail", "buyer@example.net", pdf_bytes);
    HistoryTab& history = open_section();

    click_cell(history.table(), 0, OPERATION);
    const ShownMessage* box = wait_for_box(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, "information") << box->text;
    EXPECT_EQ(box->title, "发送完成");
    EXPECT_EQ(box->text, "发票已发送到：buyer@example.net");

    const auto events = server->events_until("MESSAGE ");
    std::istringstream line(events.back());
    std::string word, file, mail_from, rcpt_to;
    line >> word >> file >> mail_from >> rcpt_to;
    EXPECT_EQ(mail_from, SENDER);
    EXPECT_EQ(rcpt_to, "buyer@example.net");
    const nlohmann::json mail = mail::test::parse_with_python(file);
    EXPECT_EQ(mail["to"], "buyer@example.net");
    EXPECT_EQ(mail["subject"], "发票请查收-技术服务-发票金额(121元)");
    ASSERT_EQ(mail["parts"].size(), 2u);
    EXPECT_EQ(mail["parts"][0]["text"], "发票请查收-技术服务-发票金额(121元)");
    EXPECT_EQ(mail["parts"][1]["filename"], "发票_t-mail_上海明远.pdf");
    EXPECT_EQ(mail["parts"][1]["payload_base64"], mail::base64_encode(pdf_bytes));

    EXPECT_EQ(harness.task_log(),
              (std::vector<std::string>{"[上海明远贸易有限公司] 正在补发邮件...",
                                        "[上海明远贸易有限公司] 邮件已补发到 buyer@example.net"}));
    EXPECT_EQ(harness.store.get_task("t-mail")->buyer_email, "buyer@example.net");
    EXPECT_TRUE(clock->pauses.empty());

    // The resend is a delivery of its own, and the row says how it went.
    const auto deliveries = harness.store.list_task_deliveries("t-mail");
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].purpose, model::DeliveryPurpose::resend_original);
    EXPECT_EQ(deliveries[0].channel, model::DeliveryChannel::own_mailbox);
    EXPECT_EQ(deliveries[0].state, model::DeliveryState::sent);
    EXPECT_EQ(deliveries[0].recipient, "buyer@example.net");
    EXPECT_NE(cell(history.table(), 0, OPERATION - 1).find("已发送"), std::string::npos)
        << cell(history.table(), 0, OPERATION - 1);
}

TEST_F(HistoryTabTest, AChangedAddressFromTheDetailsIsCheckedMailedAndKept) {
    auto server = start_smtp();
    use_own_mailbox(server->port());
    stored_task("t-change", "old@example.net", "%PDF-1.4 small");
    HistoryTab& history = open_section();

    click_cell(history.table(), 0, 0, true);
    HistoryDetailDialog* dialog = history.detail_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(to_utf8(dialog->windowTitle()), "历史订单详情");
    EXPECT_EQ(to_utf8(dialog->field("开票主体")->text()), "合肥启明信息技术有限公司");
    EXPECT_EQ(to_utf8(dialog->field("总金额")->text()), "121");
    EXPECT_EQ(dialog->items_table()->rowCount(), 1);

    harness.prompts.texts = {std::string("new-buyer@example")};
    button(dialog, "更改邮箱发送发票")->click();
    ASSERT_EQ(harness.prompts.asked.size(), 1u);
    EXPECT_EQ(harness.prompts.asked[0].label, "请输入新的消费者邮箱地址：");
    EXPECT_EQ(harness.prompts.asked[0].initial, "old@example.net");
    ASSERT_EQ(harness.messages.shown.size(), 1u);
    EXPECT_EQ(harness.messages.last().text, "请输入正确的邮箱地址。");
    EXPECT_EQ(harness.threads.started(), 0);  // nothing sent

    harness.prompts.texts = {std::string(" New.Buyer@Example.org ")};
    button(dialog, "更改邮箱发送发票")->click();
    const ShownMessage* box = wait_for_box(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "发票已发送到：New.Buyer@Example.org");
    EXPECT_TRUE(server->events_until("MESSAGE ").back().ends_with(" New.Buyer@Example.org"));
    EXPECT_EQ(harness.store.get_task("t-change")->buyer_email, "New.Buyer@Example.org");
    EXPECT_EQ(harness.store.get_task("t-change")->sync_status, "synced");  // not for upload
    EXPECT_EQ(to_utf8(dialog->field("邮箱")->text()), "New.Buyer@Example.org");
    EXPECT_EQ(cell(history.table(), 0, 6), "New.Buyer@Example.org");

    // "再次邮箱发送发票" now mails the stored address.
    button(dialog, "再次邮箱发送发票")->click();
    box = wait_for_box(2);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "发票已发送到：New.Buyer@Example.org");

    // A double click below the rows opens the focused row.
    dialog->close();
    testing::process_events();
    EXPECT_EQ(history.detail_dialog(), nullptr);
    click_cell(history.table(), 0, 1);
    QWidget* viewport = history.table()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 10));
    ASSERT_NE(history.detail_dialog(), nullptr);
    EXPECT_EQ(history.detail_dialog()->task_id(), "t-change");
}

TEST_F(HistoryTabTest, RefusalsComeAtOnceAndStartNothing) {
    stored_task("t-no-mail", "");
    stored_task("t-no-pdf", "buyer@example.net");
    HistoryTab& history = open_section();
    const auto row_of = [&](const std::string& id) {
        for (std::size_t row = 0; row < history.visible_tasks().size(); ++row) {
            if (history.visible_tasks()[row].task_id == id) return static_cast<int>(row);
        }
        return -1;
    };
    const std::string pdf_dir = core::path_to_utf8(core::invoice_pdf_root(harness.dir.path()));
    const struct {
        const char* task;
        bool configured;
        ShownMessage expected;
    } cases[] = {
        {"t-no-mail", true, {"warning", "缺少邮箱", "该订单未设置有效邮箱，无法发送"}},
        {"t-no-pdf", false, {"warning", "未配置", "请先在设置中配置邮箱"}},
        {"t-no-pdf",
         true,
         {"error", "未找到发票文件", "未找到该订单的发票文件。\n\n发票文件目录：" + pdf_dir}},
    };
    for (const auto& c : cases) {
        if (c.configured)
            use_own_mailbox(25);
        else
            harness.store.save_email_config("163", SENDER, CODE, "", "465", true, false);
        history.resend_row(row_of(c.task));
        const ShownMessage& shown = harness.messages.last();
        EXPECT_EQ(shown.kind, c.expected.kind) << c.task;
        EXPECT_EQ(shown.title, c.expected.title) << c.task;
        EXPECT_EQ(shown.text, c.expected.text) << c.task;
    }
    EXPECT_EQ(harness.threads.started(), 0);
    EXPECT_TRUE(harness.task_log().empty());
}

// The official mailbox: the first resend finds no PDF at the service and uploads the local one;
// the next one reuses it; a task whose PDF is gone on both sides fails without an upload.
TEST_F(HistoryTabTest, OfficialResendUploadsOnlyWhenTheServiceAsks) {
    const nlohmann::json subject = {{"name", "合肥启明信息技术有限公司"},
                                    {"tax_id", "91340100MA2QM0002Y"}};
    harness.seed({{"subjects", nlohmann::json::array({subject})}});
    harness.store.save_email_config("official", "", "", "", "", true, false);
    const auto service_task = [&](const std::string& email) {
        nlohmann::json task = harness.console_task({{"status", "success"},
                                                    {"buyer_name", "上海明远贸易有限公司"},
                                                    {"buyer_email", email},
                                                    {"total_amount", "121.00"},
                                                    {"items", {{{"product_name", "技术服务"}}}}});
        harness.store.upsert_invoice_task(task.get<InvoiceTask>());
        return task["task_id"].get<std::string>();
    };
    const std::string with_pdf = service_task("buyer@example.net");
    const std::string without_pdf = service_task("other@example.net");
    const std::string pdf_bytes = "%PDF-1.4 official " + std::string(5000, 'x');
    const fs::path pdf = harness.dir / "fapiao_pdf" / "2026-02-01" / "发票 01.pdf";
    fs::create_directories(pdf.parent_path());
    test::write_file(pdf, pdf_bytes);
    harness.store.update_task_fields(with_pdf, {.local_pdf_path = core::path_to_utf8(pdf)}, false);
    HistoryTab& history = open_section();
    const auto resend = [&](const std::string& id) {
        const std::size_t before = harness.messages.shown.size();
        for (std::size_t row = 0; row < history.visible_tasks().size(); ++row) {
            if (history.visible_tasks()[row].task_id == id)
                click_cell(history.table(), static_cast<int>(row), OPERATION);
        }
        const ShownMessage* box = wait_for_box(before);
        return box == nullptr ? ShownMessage{} : *box;
    };
    const char* authorize = "/api/client/official-email/resend/uploads/authorize/";

    ShownMessage box = resend(with_pdf);
    EXPECT_EQ(box.title, "发送完成") << box.text;
    EXPECT_EQ(box.text, "发票已发送到：buyer@example.net");
    EXPECT_EQ(harness.requests_to(authorize).size(), 1u);
    const nlohmann::json objects = harness.sandbox.control("GET", "objects")["objects"];
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.begin().value()["file_name"], "发票 01.pdf");
    EXPECT_EQ(objects.begin().value()["size"], pdf_bytes.size());
    // The quota the service answered is stored and announced.
    const model::OfficialEmailQuota quota = harness.api.official_email_quota();
    EXPECT_EQ(harness.store.get_setting(store::OFFICIAL_EMAIL_REMAINING_COUNT_KEY),
              std::to_string(*quota.remaining_count));
    EXPECT_EQ(harness.store.get_setting(store::OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY),
              std::to_string(quota.pending_delivery_count));
    const auto messages = harness.queue->take_all();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, sync::UiMessageKind::official_email_status);

    box = resend(with_pdf);
    EXPECT_EQ(box.text, "发票已发送到：buyer@example.net");
    EXPECT_EQ(harness.requests_to(authorize).size(), 1u);  // the service's copy was reused

    box = resend(without_pdf);
    EXPECT_EQ(box.kind, "error");
    EXPECT_EQ(box.text,
              "发票发送失败：云端发票PDF已失效或不存在，本机也未找到历史PDF，无法代发。\n\n"
              "发票文件目录：" +
                  core::path_to_utf8(core::invoice_pdf_root(harness.dir.path())));
    EXPECT_EQ(harness.requests_to(authorize).size(), 1u);

    const std::string buyer = "[上海明远贸易有限公司] ";
    EXPECT_EQ(
        harness.task_log(),
        (std::vector<std::string>{
            buyer + "正在处理官方代发补发...",
            buyer + "官方代发已重新上传PDF并加入邮件发送队列：buyer@example.net",
            buyer + "正在处理官方代发补发...",
            buyer + "官方代发已复用云端PDF并加入邮件发送队列：buyer@example.net",
            buyer + "正在处理官方代发补发...", buyer + "官方代发补发失败：本机未找到历史PDF"}));
    // Each resend is a delivery of the official channel; the one without a PDF failed with why.
    const auto failed = harness.store.list_task_deliveries(without_pdf);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].channel, model::DeliveryChannel::official);
    EXPECT_EQ(failed[0].state, model::DeliveryState::failed);
    EXPECT_NE(failed[0].failure_reason.find("本机也未找到历史PDF"), std::string::npos);
    EXPECT_EQ(harness.store.list_task_deliveries(with_pdf).size(), 2u);
}

TEST_F(HistoryTabTest, TheLast30DaysComeFromTheService) {
    harness.seed();
    for (const char* status : {"success", "failed", "pending"})
        harness.console_task({{"status", status}, {"buyer_name", std::string("购方-") + status}});
    HistoryTab& history = open_section();
    EXPECT_EQ(history.table()->rowCount(), 0);

    history.sync_button()->click();
    EXPECT_FALSE(history.sync_button()->isEnabled());
    const ShownMessage* box = wait_for_box(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "同步完成") << box->text;
    EXPECT_EQ(box->text, "已从服务器同步最近30天历史任务 3 条");
    EXPECT_TRUE(history.sync_button()->isEnabled());
    EXPECT_EQ(harness.task_log(), std::vector<std::string>{"已从服务器同步最近30天历史任务 3 条"});
    EXPECT_EQ(history.table()->rowCount(), 2);  // the pending task is not history
    EXPECT_EQ(harness.store.list_pending_tasks().size(), 1u);

    harness.sandbox.add_fault({{"kind", "json_error"},
                               {"path", "/api/client/tasks/pull/"},
                               {"status", 503},
                               {"json", {{"message", "服务维护中"}}}});
    history.sync_button()->click();
    box = wait_for_box(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, "error");
    EXPECT_EQ(box->title, "同步失败");
    EXPECT_TRUE(box->text.starts_with("同步最近30天历史任务失败：")) << box->text;
    EXPECT_NE(box->text.find("服务维护中"), std::string::npos) << box->text;
}

TEST_F(HistoryTabTest, RetentionSettingAndOpeningThePdf) {
    const InvoiceTask task = stored_task("t-pdf", "buyer@example.net", "%PDF-1.4");
    stored_task("t-gone", "buyer@example.net");
    HistoryTab& history = open_section();

    QPushButton* settings = history.root()->findChild<QPushButton*>("history_retention");
    settings->click();  // cancelled
    EXPECT_EQ(harness.store.get_setting(RETENTION_SETTING_KEY), "");
    ASSERT_EQ(harness.prompts.asked.size(), 1u);
    EXPECT_EQ(harness.prompts.asked[0].title, "历史发票文件保留设置");
    EXPECT_EQ(harness.prompts.asked[0].initial, "180");
    harness.prompts.integers = {30};
    settings->click();
    EXPECT_EQ(harness.store.get_setting(RETENTION_SETTING_KEY), "30");
    EXPECT_EQ(harness.messages.last().text, "已设置为自动删除 30 天前的历史发票文件。");
    EXPECT_TRUE(harness.messages.shown.size() == 1u);

    const auto detail_of = [&](const std::string& id) {
        for (std::size_t row = 0; row < history.visible_tasks().size(); ++row) {
            if (history.visible_tasks()[row].task_id == id)
                history.open_detail(static_cast<int>(row));
        }
        return history.detail_dialog();
    };
    HistoryDetailDialog* dialog = detail_of("t-pdf");
    ASSERT_NE(dialog, nullptr);
    button(dialog, "打开发票")->click();
    button(dialog, "打开所在文件夹")->click();
    const fs::path pdf = core::path_from_utf8(task.local_pdf_path);
    EXPECT_EQ(harness.opened, (std::vector<fs::path>{pdf, pdf.parent_path()}));

    dialog = detail_of("t-gone");
    ASSERT_NE(dialog, nullptr);
    button(dialog, "打开发票")->click();
    EXPECT_EQ(harness.messages.last().title, "未找到发票文件");
    button(dialog, "打开所在文件夹")->click();
    EXPECT_EQ(harness.opened.back(), core::invoice_pdf_root(harness.dir.path()));
}

// A start with a saved login cleans the PDF folder up in the background, by the stored retention.
TEST(HistoryStartupCleanup, RunsWithASavedLoginAndKeepsProtectedPdfs) {
    testing::ensure_application();
    test::TempDir dir;
    store::ClientStore store(dir / "client.db");
    store.set_setting(RETENTION_SETTING_KEY, "7");
    const fs::path day = core::invoice_pdf_root(dir.path()) / "2025-01-01";
    fs::create_directories(day);
    const auto old = std::chrono::file_clock::now() - std::chrono::days(30);
    for (const char* name : {"old.pdf", "uploading.pdf"}) {
        test::write_file(day / name, "%PDF");
        fs::last_write_time(day / name, old);
    }
    store.queue_official_pdf_upload("t-1", core::path_to_utf8(day / "uploading.pdf"),
                                    "uploading.pdf", 4, "aa", "r1");
    store.save_session("http://127.0.0.1:9", "shop", "secret1", "dev-1", "token-1", "", true);
    OfflineAccountService service;
    testing::TestEnvironment environment(service);
    AppEnvironment env = environment.make();
    env.hooks.start_pdf_cleanup = start_startup_pdf_cleanup;

    MerchantClientApp app(store, true, std::move(env));
    EXPECT_TRUE(fs::exists(day / "old.pdf"));  // nothing on the UI thread
    environment.run_background_jobs();
    EXPECT_FALSE(fs::exists(day / "old.pdf"));
    EXPECT_TRUE(fs::exists(day / "uploading.pdf"));
}

}  // namespace
}  // namespace kestrova::ui
