// The manual entry section as the merchant uses it, offscreen and against the service sandbox:
// the reference data, the buyer suggestions, the lines and their editor, a saved task on the
// service and in the store, and AI recognition jobs that succeed, fail or never finish.
#include "ui/manual_entry_tab.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "mail/mail_test_support.h"
#include "section_test_support.h"
#include "shown_english.h"
#include "ui/client_style.h"
#include "ui/manual_item_editor.h"

namespace kestrova::ui {
namespace {

using nlohmann::json;
using testing::button;
using testing::cell;
using testing::ShownMessage;

constexpr const char* CREATE_PATH = "/api/client/manual-entry/tasks/create/";

std::string text_of(const QLabel* label) { return to_utf8(label->text()); }

class ManualEntryTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const json subjects =
            json::array({{{"name", "合肥启明信息技术有限公司"}, {"tax_id", "91340100MA2QM0002Y"}},
                         {{"name", "南京云帆咨询有限公司"}, {"tax_id", "91320100MA1YF0003C"}}});
        const json products = json::array({{{"name", "软件开发服务"},
                                            {"search_keyword", "*信息技术服务*软件开发服务"},
                                            {"default_quantity", "1"},
                                            {"default_unit_price", ""}},
                                           {{"name", "咨询服务"},
                                            {"search_keyword", "*现代服务*咨询服务"},
                                            {"unit", "次"},
                                            {"default_quantity", "1"},
                                            {"default_unit_price", "500"}}});
        const json buyers = json::array(
            {{{"name", "安徽测试科技有限公司"},
              {"tax_id", "91340100MA2N0XXXXA"},
              {"email", "cw@ahcs.example.cn"}},
             {{"name", "安徽测试贸易有限公司"}, {"tax_id", "91340100MA2N0YYYYB"}, {"email", ""}}});
        ids = harness.seed(
            {{"subjects", subjects},
             {"products", products},
             {"qrcodes",
              json::array({{{"name", "咨询台"}, {"subject_index", 1}, {"product_index", 1}}})},
             {"buyers", buyers}});
    }
    void TearDown() override { harness.finish(); }

    ManualEntryTab& open_section() {
        tab = std::make_unique<ManualEntryTab>(harness.context(), clock);
        harness.show(*tab);
        EXPECT_TRUE(testing::wait_until([&] {
            return text_of(tab->ai_quota()) != "AI识别剩余次数：-- 次";
        })) << "no bootstrap";
        return *tab;
    }

    void fill_buyer(ManualEntryTab& entry, const std::string& name, const std::string& tax_id) {
        testing::commit_text(entry.buyer_box()->lineEdit(), name);
        testing::commit_text(entry.tax_id_edit(), tax_id);
    }

    const ShownMessage* wait_for_box(std::size_t before) {
        if (!testing::wait_until([&] { return harness.messages.shown.size() > before; }))
            return nullptr;
        return &harness.messages.shown[before];
    }

    json created_bodies() const {
        json bodies = json::array();
        for (const json& entry : harness.requests_to(CREATE_PATH)) {
            bodies.push_back(json::parse(entry["body"].get<std::string>()));
        }
        return bodies;
    }

    testing::SectionHarness harness;
    json ids;
    std::shared_ptr<mail::test::RecordingClock> clock =
        std::make_shared<mail::test::RecordingClock>();
    std::unique_ptr<ManualEntryTab> tab;
};

TEST_F(ManualEntryTabTest, TheServiceListsFillTheChoicesAndTheCaches) {
    ManualEntryTab& entry = open_section();
    EXPECT_EQ(text_of(entry.ai_quota()), "AI识别剩余次数：20 次");
    ASSERT_EQ(entry.subject_box()->count(), 2);
    EXPECT_EQ(to_utf8(entry.subject_box()->currentText()), "合肥启明信息技术有限公司");
    EXPECT_EQ(to_utf8(entry.product_box()->currentText()), "软件开发服务");
    EXPECT_EQ(harness.store.list_cached_subjects().size(), 2u);
    EXPECT_EQ(harness.store.list_cached_products().size(), 2u);
    EXPECT_EQ(harness.store.list_cached_qrcodes().size(), 1u);
    // New subjects in the cache: the other sections rebuild their subject filters, once.
    EXPECT_EQ(harness.subject_changes, 1);
    ASSERT_EQ(entry.lines_table()->rowCount(), 1);
    EXPECT_EQ(cell(entry.lines_table(), 0, 0), "软件开发服务");
    EXPECT_EQ(cell(entry.lines_table(), 0, 4), "");  // no price: the merchant fills it in

    // The subject bound by a QR code brings its product and a fresh line of it.
    entry.subject_box()->setCurrentIndex(1);
    emit entry.subject_box()->activated(1);
    EXPECT_EQ(to_utf8(entry.product_box()->currentText()), "咨询服务");
    ASSERT_EQ(entry.lines_table()->rowCount(), 1);
    EXPECT_EQ(cell(entry.lines_table(), 0, 2), "次");
    EXPECT_EQ(cell(entry.lines_table(), 0, 5), "500");
    EXPECT_EQ(text_of(entry.total_label()), "500");
}

TEST_F(ManualEntryTabTest, TheSameSubjectsAgainLeaveTheFiltersAndAFailedFetchSaysWhyInChinese) {
    open_section();
    ASSERT_EQ(harness.subject_changes, 1);
    open_section();
    EXPECT_EQ(harness.subject_changes, 1) << "nothing changed";

    harness.sandbox.add_fault({{"kind", "close"}, {"path", "/api/client/manual-entry/bootstrap/"}});
    tab = std::make_unique<ManualEntryTab>(harness.context(), clock);
    harness.show(*tab);
    ASSERT_TRUE(testing::wait_until([&] { return !tab->ai_status()->text().isEmpty(); }));
    const std::string shown = text_of(tab->ai_status());
    EXPECT_TRUE(shown.starts_with("基础资料同步失败：网络连接失败")) << shown;
    EXPECT_EQ(testing::english_in(*tab->root()), "");
    EXPECT_EQ(harness.subject_changes, 1);
    // The form still offers what the cache holds.
    EXPECT_EQ(tab->subject_box()->count(), 2);
}

TEST_F(ManualEntryTabTest, ASavedEntryBecomesAWaitingTaskOnTheServiceAndInTheStore) {
    ManualEntryTab& entry = open_section();
    entry.subject_box()->setCurrentIndex(1);
    emit entry.subject_box()->activated(1);
    fill_buyer(entry, "安徽测试科技有限公司", "");
    entry.save();
    ASSERT_EQ(harness.messages.shown.size(), 1u);
    EXPECT_EQ(harness.messages.last().title, "资料不完整");
    EXPECT_EQ(harness.messages.last().text, "请填写纳税人识别号。");

    testing::commit_text(entry.tax_id_edit(), std::string(" 91340100MA2N0XXXXA "));
    testing::commit_text(entry.note_edit(), "请尽快开具");
    button(entry.root(), "保存并审核")->click();
    EXPECT_FALSE(entry.save_button()->isEnabled());  // one save at a time
    const ShownMessage* box = wait_for_box(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "已添加开票任务") << box->text;
    EXPECT_EQ(box->text, "任务已成功添加并进入待开票队列。");
    EXPECT_TRUE(entry.save_button()->isEnabled());
    EXPECT_EQ(harness.tasks_created, 1);

    const json bodies = created_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    const json& sent = bodies[0];
    EXPECT_EQ(sent["invoice_subject_id"], ids["subjects"][1]);
    EXPECT_EQ(sent["default_product_id"], ids["products"][1]);
    EXPECT_EQ(sent["buyer_name"], "安徽测试科技有限公司");
    EXPECT_EQ(sent["buyer_tax_id"], "91340100MA2N0XXXXA");
    EXPECT_EQ(sent["buyer_email"], "");
    EXPECT_EQ(sent["total_amount"], "500");
    EXPECT_EQ(sent["note"], "请尽快开具");
    EXPECT_EQ(sent["source"], "client_manual");
    EXPECT_FALSE(sent.contains("ai_log_id"));
    ASSERT_EQ(sent["items"].size(), 1u);
    EXPECT_EQ(sent["items"][0]["search_keyword"], "*现代服务*咨询服务");

    const auto waiting = harness.store.list_pending_tasks();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].buyer_name, "安徽测试科技有限公司");
    EXPECT_EQ(waiting[0].invoice_subject_id, ids["subjects"][1]);
    const auto on_service = harness.api.pull_waiting_tasks();
    ASSERT_EQ(on_service.size(), 1u);
    EXPECT_EQ(on_service[0].task_id, waiting[0].task_id);

    // The form is empty again; subject and product stay.
    EXPECT_TRUE(entry.buyer_box()->currentText().isEmpty());
    EXPECT_TRUE(entry.tax_id_edit()->text().isEmpty());
    EXPECT_TRUE(entry.note_edit()->toPlainText().isEmpty());
    EXPECT_EQ(to_utf8(entry.product_box()->currentText()), "咨询服务");
    EXPECT_EQ(entry.lines_table()->rowCount(), 1);
}

TEST_F(ManualEntryTabTest, ABadTaxIdOrPriceIsRefusedAndNothingIsSent) {
    ManualEntryTab& entry = open_section();
    fill_buyer(entry, "安徽测试科技有限公司", "123");
    const auto* message = entry.root()->findChild<QLabel*>(QStringLiteral("buyer_tax_id_error"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(text_of(message), "纳税人识别号应为 15、17、18 或 20 位数字或大写字母");
    EXPECT_FALSE(message->isHidden());
    EXPECT_FALSE(entry.save_button()->isEnabled());
    entry.save();
    testing::commit_text(entry.email_box()->lineEdit(), std::string("abc@"));
    const auto* email_message =
        entry.root()->findChild<QLabel*>(QStringLiteral("buyer_email_error"));
    ASSERT_NE(email_message, nullptr);
    EXPECT_EQ(text_of(email_message), "邮箱格式不正确，例如 name@example.com");
    EXPECT_EQ(testing::english_in(*entry.root()), "");
    testing::commit_text(entry.email_box()->lineEdit(), std::string());
    testing::commit_text(entry.tax_id_edit(), std::string("91340100MA2N0XXXXA"));
    EXPECT_TRUE(message->isHidden());
    EXPECT_TRUE(entry.save_button()->isEnabled());

    // 单价 abc in the line editor: refused there, the line keeps its price.
    const std::string price_before = cell(entry.lines_table(), 0, 4);
    entry.lines_table()->selectRow(0);
    button(entry.root(), "修改选中行")->click();
    ManualItemEditor* editor = entry.item_editor();
    ASSERT_NE(editor, nullptr);
    testing::commit_text(editor->field("unit_price"), std::string("abc"));
    const auto* price_message = editor->findChild<QLabel*>(QStringLiteral("unit_price_error"));
    ASSERT_NE(price_message, nullptr);
    EXPECT_EQ(text_of(price_message), "单价必须是数字");
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("item_save"))->isEnabled());
    editor->save();
    EXPECT_EQ(entry.item_editor(), editor) << "the editor stays open";
    editor->reject();
    EXPECT_EQ(cell(entry.lines_table(), 0, 4), price_before);
    EXPECT_TRUE(created_bodies().empty());
    EXPECT_TRUE(harness.messages.shown.empty());
}

TEST_F(ManualEntryTabTest, TypedBuyerNamesAreCompletedFromTheDirectory) {
    ManualEntryTab& entry = open_section();
    testing::commit_text(entry.buyer_box()->lineEdit(), std::string("安"));
    testing::commit_text(entry.buyer_box()->lineEdit(), std::string("安徽"));
    ASSERT_TRUE(testing::wait_until([&] { return entry.buyer_box()->count() == 2; }));
    EXPECT_TRUE(entry.buyer_box()->view()->isVisible());
    EXPECT_EQ(to_utf8(entry.buyer_box()->currentText()), "安徽");  // the typed text stays
    EXPECT_EQ(harness.requests_to("/api/client/manual-entry/buyers/search/").size(), 1u);
    entry.buyer_box()->hidePopup();

    // Choosing a suggestion fills the tax id and offers its addresses.
    entry.buyer_box()->setCurrentIndex(0);
    emit entry.buyer_box()->textActivated(entry.buyer_box()->itemText(0));
    EXPECT_EQ(to_utf8(entry.tax_id_edit()->text()), "91340100MA2N0XXXXA");
    EXPECT_EQ(entry.email_box()->count(), 1);
    EXPECT_EQ(to_utf8(entry.email_box()->currentText()), "cw@ahcs.example.cn");
}

TEST_F(ManualEntryTabTest, LinesAreAddedEditedAndRemoved) {
    ManualEntryTab& entry = open_section();
    QTableWidget* lines = entry.lines_table();
    entry.edit_selected_line();
    EXPECT_EQ(harness.messages.last().text, "请先选择要修改的商品明细。");
    entry.remove_selected_line();
    EXPECT_EQ(harness.messages.last().text, "请先选择要删除的商品明细。");

    button(entry.root(), "添加商品行")->click();
    ASSERT_EQ(lines->rowCount(), 2);
    lines->selectRow(1);
    button(entry.root(), "修改选中行")->click();
    ManualItemEditor* editor = entry.item_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(to_utf8(editor->windowTitle()), "修改商品明细");
    editor->product_box()->setCurrentIndex(1);
    emit editor->product_box()->activated(1);  // 咨询服务: its unit and price
    EXPECT_EQ(to_utf8(editor->field("unit")->text()), "次");
    EXPECT_EQ(to_utf8(editor->field("amount")->text()), "500");
    testing::commit_text(editor->field("quantity"), std::string("3"));
    EXPECT_EQ(to_utf8(editor->field("amount")->text()), "1500");
    testing::commit_text(editor->field("spec"), std::string(" 季度 "));
    editor->save();
    EXPECT_EQ(cell(lines, 1, 0), "咨询服务");
    EXPECT_EQ(cell(lines, 1, 1), "季度");
    EXPECT_EQ(cell(lines, 1, 3), "3");
    EXPECT_EQ(cell(lines, 1, 5), "1500");
    EXPECT_EQ(text_of(entry.total_label()), "1500");

    lines->selectRow(0);
    button(entry.root(), "删除选中行")->click();
    EXPECT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(cell(lines, 0, 0), "咨询服务");
}

TEST_F(ManualEntryTabTest, ASucceededAiJobFillsTheFormOnceAndMarksTheSave) {
    harness.sandbox.control("POST", "ai",
                            {{"mode", "succeeded"},
                             {"running_polls", 2},
                             {"result",
                              {{"data",
                                {{"company_name", "安徽测试科技有限公司"},
                                 {"tax_no", "91340100MA2N0XXXXA"},
                                 {"email", "cw@ahcs.example.cn"},
                                 {"total_amount", "88.88"},
                                 {"remark", "AI备注"}}}}}});
    ManualEntryTab& entry = open_section();
    entry.start_ai_recognition();
    EXPECT_EQ(harness.messages.last().title, "请输入开票信息");

    testing::commit_text(entry.ai_text(), "安徽测试科技有限公司 91340100MA2N0XXXXA 88.88元");
    button(entry.root(), "AI识别添加")->click();
    EXPECT_FALSE(entry.ai_button()->isEnabled());
    EXPECT_EQ(text_of(entry.ai_status()), "AI识别中...");
    ASSERT_TRUE(testing::wait_until([&] { return entry.ai_button()->isEnabled(); }));
    EXPECT_EQ(text_of(entry.ai_status()), "AI识别已填入左侧，请确认后保存。");
    EXPECT_EQ(text_of(entry.ai_quota()), "AI识别剩余次数：19 次");
    EXPECT_EQ(clock->pauses, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(1))));
    EXPECT_EQ(to_utf8(entry.buyer_box()->currentText()), "安徽测试科技有限公司");
    EXPECT_EQ(to_utf8(entry.tax_id_edit()->text()), "91340100MA2N0XXXXA");
    EXPECT_EQ(to_utf8(entry.email_box()->currentText()), "cw@ahcs.example.cn");
    EXPECT_EQ(to_utf8(entry.note_edit()->toPlainText()), "AI备注");
    ASSERT_EQ(entry.lines_table()->rowCount(), 1);
    EXPECT_EQ(cell(entry.lines_table(), 0, 4), "88.88");
    EXPECT_EQ(cell(entry.lines_table(), 0, 5), "88.88");
    const std::string job_id = entry.form().applied_ai_job_id();
    EXPECT_FALSE(job_id.empty());

    entry.save();
    ASSERT_NE(wait_for_box(1), nullptr);
    const json bodies = created_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["source"], "client_ai");
    EXPECT_EQ(bodies[0]["ai_log_id"], job_id);
    EXPECT_EQ(bodies[0]["total_amount"], "88.88");
    EXPECT_EQ(entry.form().applied_ai_job_id(), "");  // cleared with the form
}

TEST_F(ManualEntryTabTest, AFailedOrBusyAiJobIsShownAndTheFormStaysAsItWas) {
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {{"failed", "无法识别开票信息"}, {"busy", "AI服务繁忙，请稍后重试"}};
    ManualEntryTab& entry = open_section();
    for (const auto& c : cases) {
        harness.sandbox.control("POST", "ai", {{"mode", c.mode}, {"running_polls", 0}});
        const std::size_t before = harness.messages.shown.size();
        testing::commit_text(entry.ai_text(), "随便一段文字");
        button(entry.root(), "AI识别添加")->click();
        const ShownMessage* box = wait_for_box(before);
        ASSERT_NE(box, nullptr) << c.mode;
        EXPECT_EQ(box->kind, "error");
        EXPECT_EQ(box->title, "AI识别失败");
        EXPECT_EQ(box->text, c.message);
        EXPECT_EQ(text_of(entry.ai_status()), c.message);
        EXPECT_TRUE(entry.ai_button()->isEnabled());
        EXPECT_TRUE(entry.buyer_box()->currentText().isEmpty());
        EXPECT_EQ(entry.form().applied_ai_job_id(), "");
    }
}

TEST_F(ManualEntryTabTest, AnAiJobThatNeverFinishesIsGivenUpAfterSixtyPolls) {
    harness.sandbox.control("POST", "ai", {{"mode", "succeeded"}, {"running_polls", 1000}});
    ManualEntryTab& entry = open_section();
    testing::commit_text(entry.ai_text(), "安徽测试科技有限公司");
    button(entry.root(), "AI识别添加")->click();
    const ShownMessage* box = wait_for_box(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "AI识别失败");
    EXPECT_EQ(box->text, "AI识别超时，请稍后查看或重试");
    EXPECT_EQ(text_of(entry.ai_status()), "AI识别超时，请稍后查看或重试");
    EXPECT_EQ(harness.requests_to("/api/client/manual-entry/ai/jobs/").size(), 1u);
    std::size_t polls = 0;
    for (const json& request : harness.sandbox.requests()) {
        if (request.value("path", "").starts_with("/api/client/manual-entry/ai/jobs/aijob"))
            ++polls;
    }
    EXPECT_EQ(polls, 60u);
    EXPECT_EQ(clock->pauses.size(), 59u);  // a pause between polls, none after the last
    EXPECT_TRUE(entry.ai_button()->isEnabled());
}

}  // namespace
}  // namespace kestrova::ui
