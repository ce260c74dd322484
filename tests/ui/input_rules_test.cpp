// Every editor offscreen, replaying bad values row by row: each is refused with its Chinese
// message right below the field, the save button stays disabled, pressing it saves nothing, and
// the good value brings the button back. Nothing typed is replaced or rounded.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "long_name.h"
#include "memory_settings.h"
#include "qt_test_support.h"
#include "settings_test_support.h"
#include "shown_english.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/client_style.h"
#include "ui/manual_item_editor.h"
#include "ui/product_dialog.h"
#include "ui/request_editor_dialog.h"
#include "ui/review_item_dialog.h"
#include "ui/subject_dialog.h"
#include "ui/task_editor_dialog.h"
#include "ui/task_item_dialog.h"

namespace kestrova::ui::testing {
namespace {

// `field` is the Qt object name of a line edit. The label with its message is found under the same
// name plus "_error", so "quantity" pairs with "quantity_error". A renamed widget fails the lookup
// and not the rule under test.
struct BadValue {
    const char* field;
    std::string value;
    std::string message;
};

const std::string NOT_POSITIVE_QUANTITY = "数量必须大于 0";
// Twenty decimals are past both limits this value is tried against, 6 for the unit price and 2 for
// an amount. The value itself is small, so only the count of decimals can be what refuses it.
const std::string TWENTY_DECIMALS = "1.12345678901234567890";
// Sixteen digits, well above the 99999999 and 99999999.99 named in the messages, and with no
// decimals, so no rule about decimals can answer first.
const std::string TEN_TO_THE_15 = "1000000000000000";

// The item editors' rows: quantity, unit price and amount.
std::vector<BadValue> line_rows() {
    // One table serves three editors, so all of them must use these object names and word their
    // messages alike. A change of wording in one editor alone breaks the shared rows.
    return {
        {"quantity", "0", NOT_POSITIVE_QUANTITY},
        {"quantity", "-3", NOT_POSITIVE_QUANTITY},
        {"quantity", "abc", "数量必须是数字"},
        {"quantity", "0.12345678901234567890", "数量最多保留 13 位小数"},
        {"quantity", TEN_TO_THE_15, "数量不能超过 99999999"},
        {"unit_price", "abc", "单价必须是数字"},
        {"unit_price", TWENTY_DECIMALS, "单价最多保留 6 位小数"},
        {"amount", "0", "金额必须大于 0"},
        {"amount", "-100", "金额必须大于 0"},
        {"amount", TWENTY_DECIMALS, "金额最多保留 2 位小数"},
    };
}

class InputRulesTest : public ::testing::Test {
  protected:
    // Qt needs an application object before the first widget is constructed, and every test here
    // builds its dialogs in the body.
    void SetUp() override { ensure_application(); }

    // Each row typed into its field: the message shows below it and the save button is
    // disabled; pressing it must leave `nothing_saved` true. The field's own text then comes
    // back and so does the button.
    void expect_refused(QWidget& dialog, QAbstractButton* save, const std::vector<BadValue>& rows,
                        const std::function<bool()>& nothing_saved) {
        // If the button were disabled from the start, the later check that a bad value disables it
        // would prove nothing. An ASSERT in this helper returns from the helper only; the calling
        // test goes on to its next statement.
        ASSERT_TRUE(save->isEnabled()) << "the dialog opens with good values";
        for (const BadValue& row : rows) {
            auto* field = dialog.findChild<QLineEdit*>(QString::fromUtf8(row.field));
            ASSERT_NE(field, nullptr) << row.field;
            auto* message =
                dialog.findChild<QLabel*>(QString::fromUtf8(row.field) + QStringLiteral("_error"));
            ASSERT_NE(message, nullptr) << row.field;
            // Taken anew for each row and put back at its end, so each row starts from a dialog
            // that can be saved and the rows do not depend on their order.
            const QString good = field->text();
            commit_text(field, row.value);
            // The bad text has to stay in the field: "0.12345678901234567890" must not turn into a
            // rounded number, or the merchant would see a value that was never typed.
            EXPECT_EQ(to_utf8(field->text()), row.value) << "typed text stays as typed";
            EXPECT_EQ(to_utf8(message->text()), row.message) << row.field << " " << row.value;
            EXPECT_FALSE(message->isHidden()) << row.field << " " << row.value;
            EXPECT_FALSE(save->isEnabled()) << row.field << " " << row.value;
            EXPECT_EQ(english_in(dialog), "") << row.field << " " << row.value;
            // Qt ignores click() on a disabled button, so this covers the whole path from button
            // to save. Events are run before the check, so that work the click had queued would
            // show up too.
            save->click();
            process_events();
            EXPECT_TRUE(nothing_saved()) << row.field << " " << row.value;
            commit_text(field, good);
            // Hidden again, and not only emptied: the message goes away as soon as the good text
            // is committed, without a press on save.
            EXPECT_TRUE(message->isHidden()) << row.field << " back to " << to_utf8(good);
            EXPECT_TRUE(save->isEnabled()) << row.field << " back to " << to_utf8(good);
        }
    }

    // The figures agree, 3 × 33 = 99, so a dialog opened on this line starts with its save button
    // enabled, as expect_refused demands.
    static model::InvoiceLine sample_line() {
        return {.product_id = "p1",
                .product_name = "软件开发服务",
                .unit = "项",
                .quantity = "3",
                .unit_price = "33",
                .amount = "99"};
    }

    MemorySettings settings_;
};

TEST_F(InputRulesTest, RequestEditorRefusesBadTotalsAndAddresses) {
    model::InvoiceRequest request{.id = "r1",
                                  .items = {sample_line()},
                                  .total_amount = "99",
                                  .invoice_subject_name = long_name()};
    request.buyer.name = "合肥云帆科技有限公司";
    int saves = 0;
    // The callback counts saves of either kind, since its bool argument is ignored. One counter
    // therefore covers both the plain save and the save with approval.
    RequestEditorDialog editor(
        request, settings_, [&](RequestEditorDialog&, bool) { ++saves; }, nullptr);
    const std::vector<BadValue> rows = {
        {"total_amount", "0", "开票金额必须大于 0"},
        {"total_amount", "-5", "开票金额必须大于 0"},
        {"total_amount", "abc", "开票金额必须是数字"},
        {"total_amount", TEN_TO_THE_15, "开票金额不能超过 99999999.99"},
        {"buyer_email", "abc@", "邮箱格式不正确，例如 name@example.com"},
        {"buyer_tax_id", "123", "税号应为 15、17、18 或 20 位数字或大写字母"},
        {"buyer_name", long_name(), "公司名称最多 100 个字"},
    };
    expect_refused(editor, editor.save_button(), rows, [&] { return saves == 0; });
    // The subject's 5 000 characters do not stretch the dialog: cut, whole in the tip.
    bool subject_shown = false;
    // The label is recognised by the start of its tip, as it has no name to look up here. The flag
    // is needed because a loop that matched no label would otherwise pass without checking
    // anything.
    for (const QLabel* label : editor.findChildren<QLabel*>()) {
        if (!label->toolTip().startsWith(QStringLiteral("开票主体："))) continue;
        subject_shown = true;
        EXPECT_LE(label->text().size(), 40);
        // Five characters of prefix, the full-width colon included, and the 5000 of the name.
        // QString counts UTF-16 units, and each of these characters takes one.
        EXPECT_EQ(label->toolTip().size(), 5005);
    }
    EXPECT_TRUE(subject_shown);
    // A line's cells are cut by the table and whole in their tips.
    const QTreeWidgetItem* line = editor.lines_table()->topLevelItem(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip(0), line->text(0));
    EXPECT_FALSE(editor.save_and_approve_button()->isHidden());
    EXPECT_TRUE(editor.save_and_approve_button()->isEnabled());
}

TEST_F(InputRulesTest, RequestEditorHoldsBothSavesWhileALineIsBroken) {
    model::InvoiceLine second = sample_line();
    second.product_name = "运维服务";
    model::InvoiceRequest request{.id = "r1", .items = {sample_line(), second}};
    int saves = 0;
    RequestEditorDialog editor(
        request, settings_, [&](RequestEditorDialog&, bool) { ++saves; }, nullptr);
    auto* lines_message = editor.findChild<QLabel*>(QStringLiteral("editor_lines_error"));
    ASSERT_NE(lines_message, nullptr);
    EXPECT_TRUE(lines_message->isHidden());

    editor.lines_table()->setCurrentItem(editor.lines_table()->topLevelItem(1));
    editor.edit_line_button()->click();
    auto* item_editor = editor.findChild<ReviewItemDialog*>();
    ASSERT_NE(item_editor, nullptr);
    // Only the text is committed; the item dialog's own save button is not pressed. Closing it
    // must still leave the request blocked, so the bad value may not vanish with the dialog.
    commit_text(item_editor->field("quantity"), std::string("-3"));
    item_editor->close();
    process_events();

    EXPECT_EQ(to_utf8(lines_message->text()), "第 2 行商品：数量必须大于 0");
    EXPECT_FALSE(editor.save_button()->isEnabled());
    EXPECT_FALSE(editor.save_and_approve_button()->isEnabled());
    // Pressed although disabled, to show that approval is no way round the broken line. The plain
    // save is covered by its disabled state above.
    editor.save_and_approve_button()->click();
    EXPECT_EQ(saves, 0);
}

TEST_F(InputRulesTest, ItemEditorsRefuseBadQuantitiesPricesAndAmounts) {
    std::vector<model::InvoiceLine> lines = {sample_line()};
    int saved = 0;
    ReviewItemDialog review_item(
        lines, 0, settings_, [&] { ++saved; }, nullptr);
    expect_refused(review_item, review_item.save_button(), line_rows(), [&] { return saved == 0; });

    TaskItemDialog task_item(sample_line(), settings_, nullptr);
    // This dialog has no save callback to count. Its result is the evidence: QDialog reports
    // Accepted only once it was accepted, and a refused press must not get that far.
    expect_refused(task_item, task_item.save_button(), line_rows(),
                   [&] { return task_item.result() != QDialog::Accepted; });

    test::TempDir dir;
    store::ClientStore store(dir / "client.db");
    RecordingPresenter messages;
    const model::Product product{.id = "p1", .name = "软件开发服务"};
    ManualItemEditor manual_item(
        sample_line(), {product}, store, messages, [&](model::InvoiceLine) { ++saved; }, nullptr);
    auto* manual_save = manual_item.findChild<QPushButton*>(QStringLiteral("item_save"));
    ASSERT_NE(manual_save, nullptr);
    std::vector<BadValue> manual_rows = line_rows();
    // The unit limit is added for this editor alone, so the shared rows stay valid for the other
    // two.
    manual_rows.push_back({"unit", long_name(), "单位最多 100 个字"});
    expect_refused(manual_item, manual_save, manual_rows, [&] { return saved == 0; });
    // Refusals belong below the field. A message box on top of that would be recorded by the
    // presenter and fail here.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(InputRulesTest, TaskEditorRefusesBadAddressesAndTotalsAndStoresNothing) {
    test::TempDir dir;
    store::ClientStore store(dir / "client.db");
    model::InvoiceTask task{.task_id = "t1",
                            .buyer_name = "合肥云帆科技有限公司",
                            .buyer_email = "buyer@example.com",
                            .total_amount = "99",
                            .status = "pending",
                            .items = {sample_line()}};
    // The task must be in the store before the editor opens, because the check below reads the
    // first stored task and compares its address with the original one.
    store.upsert_invoice_task(task);
    RecordingPresenter messages;
    ScriptedPrompts prompts;
    int saved = 0;
    TaskEditorDialog editor(
        task, {store, settings_, messages, prompts, [](const std::string&) {}, [&] { ++saved; }},
        nullptr);
    const std::vector<BadValue> rows = {
        {"buyer_email", "x@", "购方邮箱格式不正确，例如 name@example.com"},
        {"buyer_email", "abc", "购方邮箱格式不正确，例如 name@example.com"},
        {"total_amount", "abc", "金额必须是数字"},
        {"total_amount", TEN_TO_THE_15, "金额不能超过 99999999.99"},
        {"buyer_tax_id", "123", "购方税号应为 15、17、18 或 20 位数字或大写字母"},
    };
    // Two proofs in one: the callback did not run, and the stored address is unchanged. The second
    // would catch an editor that wrote to the store without reporting it.
    expect_refused(editor, editor.save_button(), rows, [&] {
        return saved == 0 && store.list_all_tasks().front().buyer_email == "buyer@example.com";
    });
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(InputRulesTest, SubjectAndProductNamesHaveTheSiteMaximum) {
    int saves = 0;
    const RegionMap regions = {{"安徽", "https://etax.anhui.chinatax.gov.cn/"}};
    SubjectDialog subject(
        std::nullopt, regions, settings_, [&] { ++saves; }, nullptr);
    // A new subject starts without a name, so a good one is typed first. It makes the save button
    // available and is also the text that the name row puts back.
    commit_text(subject.field("name"), std::string("安徽青禾农产品有限公司"));
    expect_refused(subject, subject.save_button(),
                   {{"name", long_name(), "主体名称最多 100 个字"},
                    {"tax_id", "123", "税号应为 15、17、18 或 20 位数字或大写字母"}},
                   [&] { return saves == 0; });

    ProductDialog product(
        std::nullopt, settings_, [&] { ++saves; }, nullptr);
    // The same preparation as for the subject: without a name the dialog would not meet the
    // starting condition of expect_refused.
    commit_text(product.field("name"), std::string("软件开发服务"));
    expect_refused(product, product.save_button(),
                   {{"name", long_name(), "商品名称最多 100 个字"},
                    {"default_quantity", "0", "默认数量必须大于 0"},
                    {"default_unit_price", "abc", "默认单价必须是数字"}},
                   [&] { return saves == 0; });
}

}  // namespace
}  // namespace kestrova::ui::testing
