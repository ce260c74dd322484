// The dry run ("试开票") from the tasks section on the tax-site sandbox in one headless Chromium:
// the button, the report dialog with every step, the failing step of a changed page by name, and
// neither the task nor the site changed afterwards.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "core/text.h"
#include "core/version.h"
#include "issuing/browser_opening.h"
#include "issuing/dry_run_session.h"
#include "shown_english.h"
#include "tasks_site_fixture.h"
#include "ui/client_style.h"
#include "ui/dry_run_report_dialog.h"
#include "ui/logic/dry_run_report.h"
#include "ui/task_table_model.h"

namespace kestrova::ui {
namespace {

using taxsite::site_browser;

// Drives the dry run through the real tasks section against the sandbox site and checks both what
// the user sees and what must stay untouched. A test first prepares the site and the store, then
// opens the window, syncs, selects a row and clicks the button. The run goes on in the background
// until dry_run_active() turns false; after that the result is either a report dialog or a
// message, never both. Each test ends by reading the store or the sandbox's own record to show
// that nothing was issued.
constexpr const char* BUYER_MINGYUAN = "上海明远贸易有限公司";

// Adds the steps the tests share: starting a run and waiting for its end, selecting a buyer's row,
// reading the dialog as plain strings, and the records for the sample run. Window, store and
// message checks come from the fixture.
class TasksDryRunTest : public testing::TasksSiteFixture {
  protected:
    // The dry run of what the list selects, through the button, up to its end.
    void dry_run() {
        // The buttons are checked straight after the click with no waiting between, so the section
        // has to lock them within the click itself. A failed ASSERT further down leaves just this
        // helper, which is why callers assert on the report before using it.
        tab().button("dry_run")->click();
        // A run cannot start while the dry run has the browser.
        EXPECT_FALSE(tab().button("start_auto_invoice")->isEnabled());
        EXPECT_FALSE(tab().button("dry_run")->isEnabled());
        // A changed page fails its step only once the site's own wait for it has run out.
        ASSERT_TRUE(testing::wait_until([this] { return !tab().dry_run_active(); },
                                        std::chrono::minutes(3)))
            << "the dry run did not end";
        settle();
        EXPECT_TRUE(tab().button("start_auto_invoice")->isEnabled());
        EXPECT_TRUE(tab().button("dry_run")->isEnabled());
    }

    void select_task_of(const std::string& buyer) {
        // A buyer not in the table gives a negative row, which must stop here before it is made
        // into an index.
        const int row = tab().task_table_model()->row_of(task_of_buyer(buyer));
        ASSERT_GE(row, 0) << buyer;
        // ClearAndSelect drops an earlier selection and Rows widens the single cell to its whole
        // row. Without Rows, selectedRows() would not count it, since it lists only fully selected
        // rows.
        tab().task_table()->selectionModel()->select(
            tab().task_table_model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(tab().task_table()->selectionModel()->selectedRows().size(), 1);
    }

    // The dialog's rows: step, time, result, explanation.
    std::vector<std::vector<std::string>> report_rows() const {
        std::vector<std::vector<std::string>> rows;
        DryRunReportDialog* dialog = tab().dry_run_report();
        // No dialog gives an empty list, and a loop over that would pass without checking
        // anything. Tests therefore assert that there is a report, or that there are rows, first.
        if (dialog == nullptr) return rows;
        QTreeWidget* steps = dialog->steps();
        for (int row = 0; row < steps->topLevelItemCount(); ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < steps->columnCount(); ++column) {
                cells.push_back(to_utf8(steps->topLevelItem(row)->text(column)));
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }

    static std::vector<std::string> names_of(const std::vector<std::vector<std::string>>& rows) {
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.at(0));
        return names;
    }

    // The id ties the sample together: name_default_product() takes it from here, so the QR code
    // points at the very product that was put in the cache.
    static model::Product vegetables() {
        model::Product product;
        product.id = "product-veg";
        product.name = "蔬菜";
        product.search_keyword = "*蔬菜*蔬菜";
        product.unit = "千克";
        product.default_unit_price = "3.2";
        return product;
    }

    // A QR code of the first subject that names the vegetables as its default product.
    void name_default_product() {
        model::QrCode qrcode;
        qrcode.id = "qr-1";
        // Must be the same subject that the tests save as the default one. The sample is found
        // from the default subject through its QR code to the product in the cache, and a break in
        // that chain ends in a refusal.
        qrcode.invoice_subject_id = subject_ids().at(0);
        qrcode.default_product_id = vegetables().id;
        store_.sync_qrcode_cache({qrcode});
    }

    // Nothing issued and nothing even sent to the site.
    static void expect_site_untouched() {
        // Asks the sandbox rather than the client. Looking at rejected as well matters because a
        // submission the site turned down would leave invoices empty and go unnoticed.
        const auto state = site_browser().sandbox.control("GET", "state");
        EXPECT_TRUE(state["invoices"].empty());
        EXPECT_TRUE(state["rejected"].empty());
    }
};

TEST_F(TasksDryRunTest, TheSelectedTaskPassesEveryStepAndStaysAsItWas) {
    console_task(0, BUYER_MINGYUAN, "finance@mingyuan.example.com", "91310000MA1MY0001A");
    open_window();
    sync_from_service();
    select_task_of(BUYER_MINGYUAN);
    // Read after the sync, so the changes the sync makes itself are not taken for effects of the
    // dry run.
    const auto before = store_.get_task(task_of_buyer(BUYER_MINGYUAN));
    ASSERT_TRUE(before);

    dry_run();
    ASSERT_NE(tab().dry_run_report(), nullptr);
    const auto rows = report_rows();
    // Names and order must match exactly. Nine steps are fixed and each invoice line adds one;
    // this task has one line, which makes the 10 steps (共 10 步) of the summary below.
    EXPECT_EQ(names_of(rows),
              (std::vector<std::string>{taxsite::DRY_RUN_TASK_CHECK, taxsite::DRY_RUN_IDENTITY,
                                        taxsite::DRY_RUN_HALL, taxsite::DRY_RUN_FORM,
                                        taxsite::DRY_RUN_TICKET_TYPE, taxsite::DRY_RUN_BANK_PROMPT,
                                        taxsite::DRY_RUN_BUYER, taxsite::dry_run_line_step(1),
                                        taxsite::DRY_RUN_CHECK, taxsite::DRY_RUN_CLEAR}));
    for (const auto& row : rows) {
        EXPECT_EQ(row.at(2), DRY_RUN_PASSED) << row.at(0) << " " << row.at(3);
        // The duration differs from run to run, so only its unit is checked.
        EXPECT_TRUE(core::contains(row.at(1), " 秒")) << row.at(1);
        EXPECT_EQ(row.at(3), "") << row.at(0);
    }
    EXPECT_TRUE(
        core::contains(to_utf8(tab().dry_run_report()->summary()->text()), "试开票通过：共 10 步"));
    EXPECT_EQ(testing::english_in(*tab().dry_run_report()), "");

    const auto after = store_.get_task(before->task_id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, before->status);
    EXPECT_EQ(after->failure_reason, before->failure_reason);
    EXPECT_EQ(after->sync_status, before->sync_status);
    // The buyer of this task has an email address, so a real issue could have led to a delivery;
    // the dry run must not record one.
    EXPECT_TRUE(store_.list_task_deliveries(before->task_id).empty());
    expect_site_untouched();
    EXPECT_TRUE(logged_line("试开票任务：" + std::string(BUYER_MINGYUAN)));
    expect_no_message_left();
}

TEST_F(TasksDryRunTest, WithoutASelectionItTriesTheSampleOfTheDefaultSubjectAndProduct) {
    store_.save_default_subject(subject_ids().at(0));
    store_.sync_product_cache({vegetables()});
    open_window();

    // No QR code names a default product yet: a clear refusal, and the browser is not opened.
    dry_run();
    // A refusal ends the run by a message instead of a dialog, and dry_run() still sees it end and
    // the buttons come back.
    const auto refusal = next_message();
    EXPECT_EQ(refusal.kind, "warning");
    EXPECT_EQ(refusal.title, DRY_RUN_REFUSED_TITLE);
    EXPECT_EQ(refusal.text, issuing::DRY_RUN_NO_PRODUCT);
    EXPECT_EQ(tab().dry_run_report(), nullptr);
    EXPECT_EQ(tab().browser(), nullptr);

    // Written to the store while the window is open: the second click has to read the QR code
    // afresh, with no restart or sync between.
    name_default_product();
    dry_run();
    ASSERT_NE(tab().dry_run_report(), nullptr);
    const auto rows = report_rows();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) EXPECT_EQ(row.at(2), DRY_RUN_PASSED) << row.at(0) << row.at(3);
    // The label for an empty buyer name stands for the sample, which is tried without ever being
    // saved as a task.
    EXPECT_TRUE(core::contains(tab().dry_run_report()->text(), dry_run_task_label("")));
    EXPECT_TRUE(store_.list_all_tasks().empty());
    expect_site_untouched();
    expect_no_message_left();
}

TEST_F(TasksDryRunTest, ARenamedPageElementShowsTheFailingStepByNameAndItsRecord) {
    // The site must be changed before the window opens and the run reaches it. The renamed tile is
    // the one needed to get to the invoice form, so the steps before the form still pass.
    reset_site({{"renamed", "blue_invoice_tile"}});
    console_task(0, BUYER_MINGYUAN, "", "91310000MA1MY0001A");
    open_window();
    sync_from_service();
    select_task_of(BUYER_MINGYUAN);
    const std::string task_id = task_of_buyer(BUYER_MINGYUAN);

    dry_run();
    ASSERT_NE(tab().dry_run_report(), nullptr);
    const auto rows = report_rows();
    ASSERT_FALSE(rows.empty());
    // The run stops at its first failure, so the failing step is the last row and the ones before
    // it must have passed. A full run would have gone on after the form.
    const auto& failed = rows.back();
    EXPECT_EQ(failed.at(0), taxsite::DRY_RUN_FORM);
    EXPECT_EQ(failed.at(2), DRY_RUN_FAILED);
    EXPECT_TRUE(core::contains(failed.at(3), "未通过原因：")) << failed.at(3);
    EXPECT_TRUE(core::contains(failed.at(3), "；失败记录：")) << failed.at(3);
    // Written as row + 1 < size to leave out the last row without subtracting from an unsigned
    // size.
    for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
        EXPECT_EQ(rows[row].at(2), DRY_RUN_PASSED) << rows[row].at(0);
    }
    DryRunReportDialog& dialog = *tab().dry_run_report();
    EXPECT_EQ(
        to_utf8(dialog.summary()->text()),
        "试开票未通过：在「" + std::string(taxsite::DRY_RUN_FORM) + "」一步失败，未点击'发票开具'");

    // The failure record is where the report says, and support gets the same text copied.
    const std::string record =
        failed.at(3).substr(failed.at(3).find("；失败记录：") + std::string("；失败记录：").size());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(record) / "说明.txt")) << record;
    dialog.copy_button()->click();
    EXPECT_EQ(to_utf8(QGuiApplication::clipboard()->text()), dialog.text());
    EXPECT_TRUE(core::contains(dialog.text(), taxsite::DRY_RUN_FORM));

    // The reason must stay empty too, for the list shows a pending task with a failure text as
    // 开票失败, and a failed trial is not a failed issue.
    EXPECT_EQ(store_.get_task(task_id)->status, "pending");
    EXPECT_EQ(store_.get_task(task_id)->failure_reason, "");
    expect_site_untouched();
    expect_no_message_left();
}

TEST_F(TasksDryRunTest, TheStopButtonEndsADryRunWithoutAReport) {
    // Slow catalogue suggestions: the road is still under way when the stop comes.
    reset_site({{"suggest", "slow"}, {"suggest_delay_ms", 20000}});
    console_task(0, BUYER_MINGYUAN, "", "91310000MA1MY0001A");
    open_window();
    sync_from_service();
    select_task_of(BUYER_MINGYUAN);
    const std::string task_id = task_of_buyer(BUYER_MINGYUAN);

    // Clicked directly, because dry_run() would wait for the end and leave no moment to press
    // stop.
    tab().button("dry_run")->click();
    // Waits for the opened status so that the stop meets a run that already has the browser, not
    // one still starting it.
    ASSERT_TRUE(testing::wait_until([&] {
        return to_utf8(tab().browser_status()->text()) == issuing::BROWSER_OPENED_STATUS;
    })) << "the browser did not open";
    ASSERT_TRUE(tab().button("stop")->isEnabled());
    tab().button("stop")->click();
    // The stop button locks at once, while the run itself ends later, at a point where it notices
    // the request; hence the second wait.
    EXPECT_FALSE(tab().button("stop")->isEnabled());
    ASSERT_TRUE(
        testing::wait_until([this] { return !tab().dry_run_active(); }, std::chrono::minutes(3)))
        << "the dry run did not end";
    settle();

    const auto notice = next_message();
    // A stopped run uses the same title as a refused one, so only the text tells the two apart.
    EXPECT_EQ(notice.title, DRY_RUN_REFUSED_TITLE);
    EXPECT_EQ(notice.text, issuing::DRY_RUN_STOPPED);
    EXPECT_EQ(tab().dry_run_report(), nullptr);
    EXPECT_TRUE(tab().button("dry_run")->isEnabled());
    EXPECT_TRUE(tab().button("start_auto_invoice")->isEnabled());
    EXPECT_EQ(store_.get_task(task_id)->status, "pending");
    EXPECT_EQ(store_.get_task(task_id)->failure_reason, "");
    expect_site_untouched();
    expect_no_message_left();
}

TEST_F(TasksDryRunTest, TheFirstStartOfAnUpdatedVersionOffersADryRunOnce) {
    store_.save_default_subject(subject_ids().at(0));
    store_.sync_product_cache({vegetables()});
    name_default_product();
    // A seen version that differs from the running one is what brings up the offer.
    store_.set_setting(DRY_RUN_SEEN_VERSION_KEY, "0.0.1");
    // The answer has to be in place before the window opens, since the question comes up without
    // any further click.
    leave_answers_ = {true};
    open_window();
    ASSERT_TRUE(testing::wait_until([this] { return !leave_questions_.empty(); }))
        << "no offer after the update";
    EXPECT_EQ(leave_questions_, (std::vector<std::string>{std::string(DRY_RUN_BUTTON) + " / " +
                                                          DRY_RUN_UPDATE_QUESTION}));
    // Checked before the report is there: the version is noted when the question is answered, not
    // when the dry run has finished.
    EXPECT_EQ(store_.get_setting(DRY_RUN_SEEN_VERSION_KEY), core::VERSION);
    // The yes starts the dry run of the sample in the tasks section.
    ASSERT_TRUE(testing::wait_until([this] { return tab().dry_run_report() != nullptr; },
                                    std::chrono::minutes(3)))
        << "no report";
    for (const auto& row : report_rows()) EXPECT_EQ(row.at(2), DRY_RUN_PASSED) << row.at(0);
    expect_site_untouched();
    settle();

    // The next start of the same version asks nothing (an unexpected question fails the test).
    app_.reset();
    open_window();
    settle();
    EXPECT_EQ(leave_questions_.size(), 1U);
    expect_no_message_left();
}

}  // namespace
}  // namespace kestrova::ui
